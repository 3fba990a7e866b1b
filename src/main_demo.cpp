// orvane-demo: the window over a simulated bus, the built-in sample or the
// bus file named as the only argument.
#include <cstdio>

#include "app/command_line.h"
#include "app/handlers.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/simulated_drives.h"
#include "window_qt/application.h"

namespace {

constexpr const char* kUsage =
    "Opens the Orvane window on a simulated bus: the built-in sample bus, or the\n"
    "bus that BUS-FILE describes.\n"
    "Usage: orvane-demo [BUS-FILE.json]\n"
    "       orvane-demo --help | --version\n";
constexpr const char* kNotes =
    "Exit status: 0 when the window was closed, 1 without a display, 2 for a bad\n"
    "option or a bus file that cannot be used.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace orvane::scsi;
  const auto line = orvane::app::ReadWindowCommandLine(argc, argv, true);
  if (const auto status = orvane::app::AnswerCommandLine(line, "orvane-demo", kUsage, kNotes)) return *status;

  BusDescription bus;
  try {
    bus = line.operand ? LoadBusFile(*line.operand) : SampleBus();
  } catch (const BusFileError& e) {
    std::fprintf(stderr, "orvane-demo: %s\n", e.what());
    return 2;
  }
  const auto drives = MakeSimulatedDrives(std::move(bus));
  orvane::app::Program program(*drives);
  return orvane::window_qt::RunApplication("orvane-demo", argc, argv, program);
}
