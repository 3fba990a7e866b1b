// The map's figures, which the picture and both windows draw: the marked
// ranges at their LBAs, the gaps between sessions left empty, the curve
// broken there, and an area of any size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan/scan_map.h"

namespace orvane::scan {
namespace {

// Two sessions: 0-999 and 2000-2999, the gap between them never read; an
// unreadable sector at 500, 15 skipped after it.
ScanResult TwoSessions() {
  ScanResult r;
  r.oneDataTrack = false;
  r.span = 3000;
  r.sectors = 2000;
  r.sessions = {{0, 999}, {2000, 2999}};
  r.tracks = {{1, 0, 999, false, 984, 1, 0}, {2, 2000, 2999, false, 1000, 0, 0}};
  r.unreadable = {{500, 500, {0x03, 0x11, 0x00}}};
  r.skipped = {{501, 515}};
  for (std::uint64_t i = 0; i < 100; ++i) {
    Zone z{i * 30, i * 30 + 29, 30 * 2048, std::chrono::milliseconds(100), true};
    z.recorded = z.last < 1000 || z.first >= 2000;
    if (!z.recorded) z.bytes = 0, z.time = {};
    r.zones.push_back(z);
  }
  return r;
}

TEST(ScanMap, RangesAtTheirPlacesGapsEmpty) {
  const MapArea area{100, 400, 10, 110, 120, 130, 4, 3};  // 300 wide: 10 sectors a pixel
  const MapFigures f = ScanMapFigures(TwoSessions(), area);
  std::vector<MapBand> read, unreadable, skipped;
  for (const MapBand& b : f.bands) {
    if (b.kind == BandKind::Read) read.push_back(b);
    if (b.kind == BandKind::Unreadable) unreadable.push_back(b);
    if (b.kind == BandKind::Skipped) skipped.push_back(b);
  }
  ASSERT_EQ(read.size(), 2u);  // each session, not the gap
  EXPECT_DOUBLE_EQ(read[0].left, 100);
  EXPECT_DOUBLE_EQ(read[0].width, 100);
  EXPECT_DOUBLE_EQ(read[1].left, 300);
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_DOUBLE_EQ(unreadable[0].left, 150);
  EXPECT_DOUBLE_EQ(unreadable[0].width, 1.5);  // a sector is a tenth of a pixel: drawn wide enough to see
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_DOUBLE_EQ(skipped[0].left, 150.1);
  EXPECT_EQ(f.bands.back().kind, BandKind::Unreadable);  // drawn last, over the rest
  // The curve in two pieces, none of its points over the gap.
  ASSERT_EQ(f.curves.size(), 2u);
  for (const auto& piece : f.curves)
    for (const MapPoint& p : piece) EXPECT_TRUE(p.x < 200 || p.x > 300) << p.x;
  ASSERT_EQ(f.trackStarts.size(), 2u);
  EXPECT_DOUBLE_EQ(f.trackStarts[1].x, 300);
  EXPECT_EQ(f.trackStarts[1].number, 2u);
  ASSERT_FALSE(f.lbaTicks.empty());
  EXPECT_EQ(f.lbaTicks.front().label, "0");
  // 2048 bytes x 30 in 0.1 s: 614.4 kB/s, 4x; the top tick at or above it.
  ASSERT_FALSE(f.speedTicks.empty());
  EXPECT_LE(f.speedTicks.back().at, f.curves[0][0].y);
}

// A scan that ended early, or one so far: the band shows as read only what
// was looked at, not the rest of its session.
TEST(ScanMap, ReadOnlyAsFarAsTheScanGot) {
  const MapArea area{100, 400, 10, 110, 120, 130, 4, 3};
  const auto readBands = [&](const ScanResult& r) {
    std::vector<std::pair<double, double>> out;
    for (const MapBand& b : ScanMapFigures(r, area).bands)
      if (b.kind == BandKind::Read) out.emplace_back(b.left, b.width);
    return out;
  };
  ScanResult r = TwoSessions();
  r.stoppedAt = 2500;
  EXPECT_THAT(readBands(r), ::testing::ElementsAre(std::pair{100.0, 100.0}, std::pair{300.0, 50.0}));
  r.stoppedAt = 1500;  // in the gap: the second session not begun
  EXPECT_THAT(readBands(r), ::testing::ElementsAre(std::pair{100.0, 100.0}));
  ScanResult one;
  one.span = one.sectors = 3000;
  one.stoppedAt = 750;
  EXPECT_THAT(readBands(one), ::testing::ElementsAre(std::pair{100.0, 75.0}));
  one.stoppedAt = 0;
  EXPECT_THAT(readBands(one), ::testing::IsEmpty());
  one.stoppedAt.reset();
  EXPECT_THAT(readBands(one), ::testing::ElementsAre(std::pair{100.0, 300.0}));
}

// A window's map of any size keeps its plot, band and labels in order and
// inside the window, down to a few pixels.
TEST(ScanMap, WindowAreaOfAnySize) {
  for (const auto& [w, h] : std::vector<std::pair<double, double>>{{640, 300}, {120, 60}, {1, 1}, {0, 0}}) {
    const MapArea a = WindowMapArea(w, h);
    EXPECT_LT(a.plotLeft, a.plotRight) << w;
    EXPECT_LT(a.plotTop, a.plotBottom) << h;
    EXPECT_LE(a.plotBottom, a.bandTop) << h;
    EXPECT_LT(a.bandTop, a.bandBottom) << h;
    const MapFigures f = ScanMapFigures(TwoSessions(), a);
    for (const MapBand& b : f.bands) EXPECT_GE(b.width, 0);
  }
  const MapArea big = WindowMapArea(640, 300);
  EXPECT_LE(big.plotRight, 640);
  EXPECT_LE(big.bandBottom, 300);
}

}  // namespace
}  // namespace orvane::scan
