#include "window_qt/application.h"

#include <QApplication>
#include <fontconfig/fontconfig.h>

#include <thread>

#include "window_qt/first_paint.h"
#include "window_qt/fonts.h"
#include "app/handlers.h"
#include "window_qt/tform1.h"

namespace orvane::window {

int RunApplication(int& argc, char** argv, scsi::Wnaspi32& aspi, scsi::Win32& win,
                   const std::function<void()>& afterStartUp) {
  // The first font asked for makes fontconfig read its configuration, some
  // dozens of XML files: a good part of the start-up, and none of it needs
  // the display. It is read on a thread of its own while QApplication
  // connects to the display, and awaited before the first font is used.
  std::jthread fontconfig([] { FcInit(); });
  QApplication app(argc, argv);
  fontconfig.join();
  // The application name, not its display name: Qt would append a display
  // name to every window caption.
  QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle.data(), app::kApplicationTitle.size()));
  RegisterFonts();
  // The application's font is the window's text face. A text area lays its
  // still empty document out in the application's font as it is made: with
  // the system's face that would be loaded for nothing. The error box takes
  // it as well.
  QApplication::setFont(TahomaFont());

  app::Program program(aspi, win);
  TForm1 Form1(program);
  if (afterStartUp) afterStartUp();
  InstallFirstPaintProbe(Form1);
  Form1.show();
  return QApplication::exec();
}

}  // namespace orvane::window
