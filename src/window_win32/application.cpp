#include "window_win32/application.h"

namespace orvane::window_win32 {

Handlers ProgramHandlers(app::Program& program) {
  return {[&program](app::Form& form) { app::StartUp(form, program); },
          [&program](app::Form& form) { app::InfoCommand(form, program); }};
}

int RunApplication(scsi::Wnaspi32& aspi, scsi::Win32& win, const std::function<void()>& afterStartUp) {
  app::Program program(aspi, win);
  TForm1 Form1(ProgramHandlers(program), ShowErrorBox, /*endsProgram=*/true);
  if (afterStartUp) afterStartUp();
  return RunEventLoop(Form1);
}

}  // namespace orvane::window_win32
