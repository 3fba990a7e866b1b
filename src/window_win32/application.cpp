#include "window_win32/application.h"

namespace orvane::window_win32 {

int RunApplication(app::Program& program, const std::function<void()>& afterStartUp) {
  TForm1 Form1(program, ShowErrorBox, /*endsProgram=*/true);
  if (afterStartUp) afterStartUp();
  return RunEventLoop(Form1);
}

}  // namespace orvane::window_win32
