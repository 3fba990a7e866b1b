// Buses for the start-up tests, shared by the headless form and the window:
// both run the same start-up and must end in the same state.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "support/sim_bus.h"
#include "app/handlers.h"

namespace orvane::testing {

struct StartUpCase {
  const char* name;
  std::string json;
  bool infoEnabled;
  std::vector<std::string> entries;
  int selected;                      // -1: nothing selected
  std::vector<std::string> status;   // the status log; empty: not checked here
  friend void PrintTo(const StartUpCase& c, std::ostream* os) { *os << c.name; }
};

// A CD-ROM device whose name comes to exactly "VENDOR-A CD-RW DRIVE 000n 1.00".
inline std::string Cdrom(int target, char n) {
  return R"({"target": )" + std::to_string(target) + R"(, "inquiry": {"data": ")" +
         InquiryHex(5, "VENDOR-A", std::string("CD-RW DRIVE 000") + n, "1.00") + R"("}})";
}

inline std::vector<StartUpCase> StartUpCases() {
  std::string twelveEmpty;
  for (int i = 0; i < 12; ++i) twelveEmpty += R"({"identifier": "EMPTY"},)";
  return {
      // NT with one of its four manager files: an incomplete installation.
      {"InstallCheckFails",
       R"({"platform": {"windows_directory": "C:\\WINNT", "platform_id": 2,
                        "files": ["C:\\WINNT\\system32\\wnaspi32.dll"]},
           "adapters": [{"identifier": "A", "devices": [)" +
           Cdrom(1, '1') + "]}]}",
       false,
       {},
       -1,
       {std::string(app::kAspiMissingLine)}},
      {"NoCdrom",
       R"({"adapters": [{"identifier": "A", "devices": [{"target": 0, "inquiry": {"data": ")" +
           InquiryHex(0, "VENDOR-D", "HARD DISK 000001", "2.00") + R"("}}]}]})",
       true,
       {},
       -1,
       {"Hostadapter A AspiNum: 0, SCSI-ID: 7", "   Device ID 0 , Typ 0=Disk Device",
        "   Devicename: VENDOR-D HARD DISK 000001 2.00", ""}},
      {"TwoDrivesInDiscoveryOrder",
       R"({"adapters": [{"identifier": "A", "devices": [)" + Cdrom(1, '1') +
           R"(]}, {"identifier": "B", "devices": [)" + Cdrom(0, '2') + "]}]}",
       true,
       {" [0:1]  VENDOR-A CD-RW DRIVE 0001 1.00", " [1:0]  VENDOR-A CD-RW DRIVE 0002 1.00"},
       0,
       {}},
      {"AdapterTwelveShowsAllDigits",
       R"({"adapters": [)" + twelveEmpty + R"({"identifier": "L", "devices": [)" + Cdrom(1, '3') + "]}]}",
       true,
       {" [12:1]  VENDOR-A CD-RW DRIVE 0003 1.00"},
       0,
       {}},
  };
}

}  // namespace orvane::testing
