// orvane-demo: the window over a simulated bus, the built-in sample or the
// bus file named as the only argument.
#include <cstdio>

#include "scsi/bus_description.h"
#include "scsi/simulated_manager.h"
#include "window_qt/application.h"

int main(int argc, char** argv) {
  using namespace orvane::scsi;
  if (argc > 2) {
    std::fputs("usage: orvane-demo [BUS-FILE.json]\n", stderr);
    return 2;
  }
  BusDescription bus;
  try {
    bus = argc == 2 ? LoadBusFile(argv[1]) : SampleBus();
  } catch (const BusFileError& e) {
    std::fprintf(stderr, "orvane-demo: %s\n", e.what());
    return 2;
  }
  SimulatedManager manager(std::move(bus));
  manager.RecordSent(false);
  return orvane::window::RunApplication(argc, argv, manager, manager);
}
