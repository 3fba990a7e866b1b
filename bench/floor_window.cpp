// The start-up floor: the least a Qt 6 Widgets program does to show a window,
// an empty one of the size of Orvane's, centred as Orvane's is, measured with
// the same first-paint probe. What Orvane's start-up costs beyond this is its
// own.
//
//   floor-window [--label]
//
// With --label the window shows one line of text in the default font, so the
// framework's font machinery (the font database, a font engine, text layout)
// is paid as well: a reference for how much of the rest is that.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <cstring>

#include "window_qt/first_paint.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(381, 407);
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect area = s->geometry();
    window.move(area.left() + (area.width() - 381) / 2, area.top() + (area.height() - 407) / 2);
  }
  if (argc == 2 && std::strcmp(argv[1], "--label") == 0) {
    auto* label = new QLabel(QStringLiteral("INFO"), &window);
    label->move(8, 6);
  }
  orvane::window_qt::InstallFirstPaintProbe(window);
  window.show();
  return QApplication::exec();
}
