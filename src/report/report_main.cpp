// orvane-report: the bus listing and every CD-ROM drive's report, for a
// terminal or as JSON.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>

#include "report/report.h"
#include "scsi/bus_description.h"
#include "scsi/simulated_manager.h"

int main(int argc, char** argv) {
  CLI::App app{"Prints the SCSI bus listing and a report of the disc in every CD-ROM drive."};
  app.set_version_flag("--version", "orvane-report 1.3");
  std::string busFile;
  bool json = false;
  app.add_option("--bus", busFile, "Use a simulated bus described by this JSON file")->type_name("FILE");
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

  std::unique_ptr<orvane::scsi::SimulatedManager> manager;
  try {
    manager = std::make_unique<orvane::scsi::SimulatedManager>(
        busFile.empty() ? orvane::scsi::SampleBus() : orvane::scsi::LoadBusFile(busFile));
  } catch (const orvane::scsi::BusFileError& e) {
    std::cerr << "orvane-report: " << e.what() << "\n";
    return 2;
  }

  const auto report = orvane::report::RunReport(*manager, *manager);
  // The window shows such an error in its error box and opens all the same.
  if (report.startupError) std::cerr << "orvane-report: start-up: " << *report.startupError << "\n";
  std::cout << (json ? orvane::report::ToJson(report) : orvane::report::ToText(report));
  std::cout.flush();
  return std::cout.good() ? 0 : 1;
}
