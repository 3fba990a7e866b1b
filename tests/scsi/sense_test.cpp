// Sense data in both formats, from what drives send: a key, a code and a
// qualifier read from where each format puts them, and nothing read past the
// bytes given.
#include "scsi/sense.h"

#include <gtest/gtest.h>

#include <vector>

#include "scsi/aspi.h"

namespace orvane::scsi {
namespace {

TEST(Sense, BothFormatsAndShortData) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    Sense expected;
  };
  const Case cases[] = {
      // UNIT ATTENTION, 28h/01h (medium may have changed), fixed, current.
      {"fixed", {0x70, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x28, 0x01}, {0x06, 0x28, 0x01}},
      // The VALID bit and ILI set, deferred: the key is still bits 3-0.
      {"fixed deferred with flags", {0xF1, 0, 0x25, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00}, {0x05, 0x24, 0}},
      // NOT READY, 3Ah/02h (medium not present, tray open), descriptor.
      {"descriptor", {0x72, 0x02, 0x3A, 0x02, 0, 0, 0, 0}, {0x02, 0x3A, 0x02}},
      {"descriptor deferred", {0xF3, 0x03, 0x11, 0x00, 0, 0, 0, 0}, {0x03, 0x11, 0x00}},
      // Cut short: what is not there reads as 0.
      {"fixed, three bytes", {0x70, 0, 0x02}, {0x02, 0, 0}},
      {"descriptor, two bytes", {0x72, 0x06}, {0x06, 0, 0}},
      {"nothing", {}, {}},
      // No response code at all (a manager that wrote none): where the fixed
      // format keeps its key.
      {"zeros", std::vector<std::uint8_t>(16, 0), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeSense(c.bytes), c.expected) << c.name;
}

TEST(Sense, TheRequestBlockReadsItsSenseArea) {
  SRB_ExecSCSICmd block{};
  block.SenseArea[0] = 0x72;
  block.SenseArea[1] = 0x02;
  block.SenseArea[2] = 0x3A;
  EXPECT_EQ(SenseKey(block), 0x02);
  EXPECT_EQ(SenseOf(block).asc, 0x3A);
  // Fixed format: the key in the low 4 bits of byte 2, as always.
  SRB_ExecSCSICmd fixed{};
  fixed.SenseArea[0] = 0x70;
  fixed.SenseArea[2] = 0xE6;
  EXPECT_EQ(SenseKey(fixed), 0x06);
}

}  // namespace
}  // namespace orvane::scsi
