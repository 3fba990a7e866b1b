// What every manager makes of a target's answer: never more bytes than the
// program's buffer holds, whatever the caller read from the drive.
#include "scsi/manager_blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "scsi/srb.h"

namespace orvane::scsi {
namespace {

TEST(CompleteFromTarget, CopiesAtMostTheBuffersLength) {
  struct Case {
    std::uint32_t bufLen;
    std::size_t sent;
    std::size_t copied;
  };
  // A drive (or a caller that read a whole buffer of its own) that sends
  // more than was asked for, exactly as much, and less.
  const Case cases[] = {{8, 64, 8}, {8, 8, 8}, {8, 3, 3}, {0, 16, 0}};
  for (const Case& c : cases) {
    std::array<std::uint8_t, 80> buffer;
    buffer.fill(0xEE);
    SRB_ExecSCSICmd b{};
    b.SRB_BufPointer = buffer.data();
    b.SRB_BufLen = c.bufLen;
    const std::vector<std::uint8_t> data(c.sent, 0x11);
    EXPECT_EQ(CompleteFromTarget(b, 0, {}, data), SS_COMP);
    for (std::size_t i = 0; i < buffer.size(); ++i)
      EXPECT_EQ(buffer[i], i < c.copied ? 0x11 : 0xEE) << "buffer of " << c.bufLen << ", byte " << i;
  }
}

TEST(CompleteFromTarget, CheckConditionKeepsTheSenseWithinItsLength) {
  SRB_ExecSCSICmd b{};
  b.SRB_SenseLen = 4;
  const std::vector<std::uint8_t> sense(32, 0x70);
  EXPECT_EQ(CompleteFromTarget(b, STATUS_CHKCOND, sense, {}), SS_ERR);
  EXPECT_EQ(b.SRB_TargStat, STATUS_CHKCOND);
  for (std::size_t i = 0; i < sizeof b.SenseArea; ++i) EXPECT_EQ(b.SenseArea[i], i < 4 ? 0x70 : 0) << i;
}

}  // namespace
}  // namespace orvane::scsi
