// orvane-demo.exe: the window over a simulated bus, the built-in sample or
// the bus file named as the only argument. A program without a console: what
// it cannot start with goes into a message box.
#include <string>

#include "app/handlers.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/simulated_drives.h"
#include "window_win32/application.h"

int main(int argc, char** argv) {
  using namespace orvane::scsi;
  using orvane::window_win32::ShowErrorBox;
  if (argc > 2) {
    ShowErrorBox("usage: orvane-demo [BUS-FILE.json]");
    return 2;
  }
  BusDescription bus;
  try {
    bus = argc == 2 ? LoadBusFile(argv[1]) : SampleBus();
  } catch (const BusFileError& e) {
    ShowErrorBox(std::string("orvane-demo: ") + e.what());
    return 2;
  }
  const auto drives = MakeSimulatedDrives(std::move(bus));
  orvane::app::Program program(*drives);
  return orvane::window_win32::RunApplication(program);
}
