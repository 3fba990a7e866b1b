#include "window/application.h"

#include <QApplication>

#include "window/first_paint.h"
#include "window/fonts.h"
#include "window/handlers.h"
#include "window/tform1.h"

namespace orvane::window {

int RunApplication(int& argc, char** argv, scsi::Wnaspi32& aspi, scsi::Win32& win,
                   const std::function<void()>& afterStartUp) {
  QApplication app(argc, argv);
  // The application name, not its display name: Qt would append a display
  // name to every window caption.
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle.data(), kApplicationTitle.size()));
  RegisterFonts();

  Program program(aspi, win);
  TForm1 Form1(program);
  if (afterStartUp) afterStartUp();
  InstallFirstPaintProbe(Form1);
  Form1.show();
  return QApplication::exec();
}

}  // namespace orvane::window
