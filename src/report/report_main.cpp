// orvane-report: the bus listing and every CD-ROM drive's report, for a
// terminal or as JSON. It runs on this machine's drives, or on a simulated
// bus: the built-in sample (--sample) or a bus file (--bus FILE).
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "report/report.h"
#include "scsi/bus_description.h"
#include "scsi/sg_manager.h"
#include "scsi/simulated_manager.h"

int main(int argc, char** argv) {
  CLI::App app{"Prints the SCSI bus listing and a report of the disc in every CD-ROM drive."};
  app.set_version_flag("--version", "orvane-report 1.3");
  std::string busFile;
  bool sample = false;
  bool json = false;
  auto* busOption =
      app.add_option("--bus", busFile, "Use a simulated bus described by this JSON file")->type_name("FILE");
  app.add_flag("--sample", sample, "Use the built-in sample bus instead of this machine's drives")->excludes(busOption);
  app.add_flag("--json", json, "Print JSON instead of text");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "orvane-report: " << e.what() << "\nRun with --help for more information.\n";
    return 2;
  }

  std::unique_ptr<orvane::scsi::SimulatedManager> simulated;
  std::unique_ptr<orvane::scsi::RealDrives> real;
  if (sample || !busFile.empty()) {
    try {
      simulated = std::make_unique<orvane::scsi::SimulatedManager>(
          sample ? orvane::scsi::SampleBus() : orvane::scsi::LoadBusFile(busFile));
    } catch (const orvane::scsi::BusFileError& e) {
      std::cerr << "orvane-report: " << e.what() << "\n";
      return 2;
    }
    simulated->RecordSent(false);  // a long run keeps no memory per request
  } else {
    real = orvane::scsi::MakeRealDriveManager();
  }
  orvane::scsi::Wnaspi32& aspi = simulated ? static_cast<orvane::scsi::Wnaspi32&>(*simulated) : real->manager;
  orvane::scsi::Win32& win = simulated ? static_cast<orvane::scsi::Win32&>(*simulated) : real->platform;

  const auto report = orvane::report::RunReport(aspi, win);
  // The window shows such an error in its error box and opens all the same.
  if (report.startupError) std::cerr << "orvane-report: start-up: " << *report.startupError << "\n";
  if (real) {
    if (const auto hints = real->manager.PermissionHints(); !hints.empty()) std::cerr << hints.front() << "\n";
  }
  std::cout << (json ? orvane::report::ToJson(report) : orvane::report::ToText(report));
  std::cout.flush();
  return std::cout.good() ? 0 : 1;
}
