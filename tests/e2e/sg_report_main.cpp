// The report of orvane-report --json, taken from the machine's own drives
// through the pass-through manager: what the end-to-end test runs inside
// its virtual machine. Prints the first permission hint on stderr, as the
// programs do.
#include <iostream>

#include "report/report.h"
#include "scsi/sg_manager.h"

int main() {
  const auto real = orvane::scsi::MakeRealDriveManager();
  const auto report = orvane::report::RunReport(real->manager, real->platform);
  if (const auto hints = real->manager.PermissionHints(); !hints.empty()) std::cerr << hints.front() << "\n";
  if (report.startupError) std::cerr << "orvane-sg-report: start-up: " << *report.startupError << "\n";
  std::cout << orvane::report::ToJson(report);
  std::cout.flush();
  return std::cout.good() ? 0 : 1;
}
