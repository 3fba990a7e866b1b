// Ctrl+C during a report with --scan: the first ends the scan where it
// stands (the report then says where it stopped, and is printed); a second
// ends the program at once, as Ctrl+C does without a scan. On Linux SIGINT
// and SIGTERM, on Windows the console's Ctrl+C and Ctrl+Break. Each
// platform's build links its own. (A watch has its own stop requests, which
// the scan then asks.)
#pragma once

namespace orvane::report {

// Installs the handlers; from then on the first request is only noted.
void InstallScanStop();
// True once a first request came.
bool ScanStopRequested();

}  // namespace orvane::report
