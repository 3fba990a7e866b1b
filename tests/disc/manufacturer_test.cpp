#include "disc/manufacturer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvane::disc {
namespace {

TEST(ManufacturerName, LooksUpWholeKeysOnly) {
  struct Case {
    std::int32_t key;
    const char* name;
  };
  const Case cases[] = {
      {97150, "!~TDK Corp.~!"},  // first entry
      {97515, "~Hile Optical Disk Tech. Corp.~"},  // last entry
      {97151, "Not registered"},
      {97343, "Not registered"},
      {97149, "Not registered"},
      {97516, "Not registered"},
      {0, "Not registered"},
      {-1, "Not registered"},
      {97240, "Tayio Yuden Co. Ltd."},
      {97241, "Sony Corp."},
      {97320, "TDK Corp."},
      {97490, "TDK Corp."},
      {97463, "~Computer Support Italy s.r.l."},
      {97242, "~Computer Support Italy s.r.l.~"},
      {97283, "Auvistar Industry Co. Ltd"},
      {97284, "King Pro MediaTek Inc."},
      {97492, "~King Pro Mediatek Inc.~"},
      {97282, "Multimedia Masters & Machinary SA"},
      {97266, "CMC Magnetics Corp."},
      {97152, "!~Mitsubishi Chemical. Corp.~!"},
      {97502, "Mitsubishi Chemical. Corp."},
  };
  for (const Case& c : cases) EXPECT_EQ(ManufacturerName(c.key), c.name) << c.key;
}

TEST(ManufacturerName, HoldsNinetyOneEntriesWithSixtyTexts) {
  int entries = 0;
  std::set<std::string> texts;
  for (std::int32_t key = 97000; key <= 98000; ++key) {
    const std::string_view name = ManufacturerName(key);
    if (name == "Not registered") continue;
    ++entries;
    texts.emplace(name);
    EXPECT_TRUE((key >= 97150 && key <= 97342) || (key >= 97450 && key <= 97515)) << key;
  }
  EXPECT_EQ(entries, 91);
  EXPECT_EQ(texts.size(), 60u);
}

TEST(ManufacturerKey, UsesTheTensDigitOfTheFrame) {
  EXPECT_EQ(ManufacturerKey(97, 24, 0), 97240);
  EXPECT_EQ(ManufacturerKey(97, 24, 9), 97240);
  EXPECT_EQ(ManufacturerKey(97, 24, 10), 97241);
  EXPECT_EQ(ManufacturerKey(97, 24, 100), ManufacturerKey(97, 25, 5));
  EXPECT_EQ(ManufacturerKey(255, 255, 255), 255 * 1000 + 255 * 10 + 25);
}

}  // namespace
}  // namespace orvane::disc
