// A request block goes to an installed ASPI library as the program filled it:
// the test library, loaded with LoadLibrary under Wine, answers from a bus
// whose replies are keyed by whole CDBs, so a CDB that reached it cut short
// or padded out meets another reply than the one it was sent for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "scan/scan.h"
#include "scsi/aspi.h"
#include "scsi/windows/aspi_library.h"

namespace orvane::scsi {
namespace {

namespace fs = std::filesystem;

// A drive whose every DVD command answers with data only when the CDB is
// whole; a CDB cut short gets ILLEGAL REQUEST.
constexpr const char* kBus = R"({"adapters": [{"devices": [{"target": 0, "inquiry": {"data": "05"}, "commands": {
  "ad 00 00 00 00 00 00 11 00 24":          {"sense": "70 00 05 00 00 00 00 0a 00 00 00 00 24 00"},
  "ad 00 00 00 00 00 00 11 00 24 00 00":    {"data": "00 22 00 00 a1 0f"},
  "ac 00 00 00 00 00 00 00 00 10 03 00":    {"data": "00 00 00 24 00 00"},
  "46 01 00 00 00 00 00 00 08 00":          {"data": "00 00 00 04 00 00 00 1b"}
}},
  {"target": 1, "sectors": {"count": 100, "unreadable": [{"first": 50, "last": 50, "sense": "70 00 03 00 00 00 00 0a 00 00 00 00 11 00"}]}}
]}]})";

// A Unix path of the build, as Wine's drive Z: shows it.
std::string WinePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path.front() == '\\' ? "Z:" + path : path;
}

// The test library on that bus. It reads ORVANE_SIM_BUS at its first call,
// so the bus is in place before the library is loaded. Each test its own
// file: ctest runs them at the same time, and one writing the file while
// the other's library reads it gave that one half a bus.
std::unique_ptr<AspiLibrary> LibraryOnTheBus() {
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const fs::path file = fs::temp_directory_path() / ("orvane-aspi-cdb-" + test + ".json");
  std::ofstream(file) << kBus;
  if (_putenv_s("ORVANE_SIM_BUS", file.string().c_str()) != 0) return nullptr;
  return AspiLibrary::Load(WinePath(ORVANE_TEST_ASPI_DLL));
}

TEST(AspiLibraryCdb, TenAndTwelveByteCdbsReachTheLibraryWhole) {
  auto library = LibraryOnTheBus();
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(library->GetASPI32SupportInfo() & 0xFF, 1u);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> cdb;
    int cdbLength;
    std::vector<std::uint8_t> answer;  // empty: ILLEGAL REQUEST expected
  };
  const Case cases[] = {
      {"READ DISC STRUCTURE, ADIP", {0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0, 0x24, 0, 0}, 12, {0x00, 0x22, 0, 0, 0xA1, 0x0F}},
      {"GET PERFORMANCE", {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x03, 0}, 12, {0, 0, 0, 0x24, 0, 0}},
      {"GET CONFIGURATION", {0x46, 0x01, 0, 0, 0, 0, 0, 0, 0x08, 0}, 10, {0, 0, 0, 4, 0, 0, 0, 0x1B}},
      // The bus tells a CDB cut short apart: the same bytes said to be 10
      // long meet ILLEGAL REQUEST. (A key longer than its operation code's
      // CDB is refused by the bus file, so one padded out is not played.)
      {"READ DISC STRUCTURE given as 10 bytes", {0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0, 0x24, 0, 0}, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScsiRequest r = ExecScsiRequest(*library, 0, 0, c.cdb, c.cdbLength, 36);
    const SRB_ExecSCSICmd& b = r.RequestBlock();
    if (c.answer.empty()) {
      EXPECT_EQ(b.SRB_Status, SS_ERR);
      EXPECT_EQ(r.SenseKey(), 0x05);
      continue;
    }
    EXPECT_EQ(b.SRB_Status, SS_COMP);
    EXPECT_THAT(std::vector(r.DataBuffer().begin(), r.DataBuffer().begin() + static_cast<std::ptrdiff_t>(c.answer.size())),
                ::testing::ElementsAreArray(c.answer));
    // The library left the block's CDB as it was.
    EXPECT_EQ(b.SRB_CDBLen, c.cdbLength);
    EXPECT_THAT(std::vector(b.CDBByte, b.CDBByte + c.cdb.size()), ::testing::ElementsAreArray(c.cdb));
  }
}

// A read scan through the installed library: its 64 KiB blocks and single
// sectors reach the library and come back, and the failure is where the
// bus puts it.
TEST(AspiLibraryCdb, AReadScanGoesThroughTheLibrary) {
  auto library = LibraryOnTheBus();
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(library->GetASPI32SupportInfo() & 0xFF, 1u);
  const scan::ScanOutcome outcome = scan::ScanDisc(*library, 0, 1, nullptr, {});
  ASSERT_TRUE(outcome.result) << outcome.whyNot;
  EXPECT_EQ(outcome.result->readable, 84u);
  ASSERT_EQ(outcome.result->unreadable.size(), 1u);
  EXPECT_EQ(outcome.result->unreadable[0].first, 50u);
  EXPECT_EQ(scan::SenseText(outcome.result->unreadable[0].sense), "03/11/00");
}

}  // namespace
}  // namespace orvane::scsi
