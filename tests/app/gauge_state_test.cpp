/*
 * Checks the arithmetic and the redraw answers of GaugeState, which holds a maximum and a progress
 * and derives a whole percentage from them. The table sets the maximum, then the progress, on a
 * fresh gauge; the single tests below cover later changes, where what is already stored decides
 * the result. The setters return true when the gauge must be redrawn.
 */
#include "app/gauge_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace orvane::app {
namespace {

struct SpaceCase {
  const char* name;
  std::int32_t maximum;
  std::int32_t progress;
  // The progress after clamping to 0..maximum, which can differ from the one passed in: 150 of 100
  // is stored as 100, -5 as 0.
  std::int32_t storedProgress;
  int percent;
  bool refused = false;  // the maximum is refused: the gauge stays at 0 of 100
  friend void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.name; }
};

class SpaceGauge : public ::testing::TestWithParam<SpaceCase> {};

// Maximum first, then progress, from the gauge as the program starts it;
// a refused maximum ends it there, as it ends SetSpaceGauge.
TEST_P(SpaceGauge, ShowsThePercentage) {
  const SpaceCase& c = GetParam();
  GaugeState gauge;
  if (c.refused) {
    EXPECT_THROW(gauge.SetMaxValue(c.maximum), GaugeRangeError);
    EXPECT_EQ(gauge.MaxValue(), 100);
  } else {
    gauge.SetMaxValue(c.maximum);
    gauge.SetProgress(c.progress);
    EXPECT_EQ(gauge.MaxValue(), c.maximum);
  }
  EXPECT_EQ(gauge.Progress(), c.storedProgress);
  EXPECT_EQ(gauge.Percent(), c.percent);
}

// One below this maximum must still show 99: the product with 100 does not fit 32 bits, so the
// percentage needs wider arithmetic.
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// Percentages are cut, not rounded: 99 of 200 is 49.5 and shows 49. With maximum 0 the progress 50
// is clamped to 0 and the percentage is 0, with no division by zero.
INSTANTIATE_TEST_SUITE_P(
    Table, SpaceGauge,
    ::testing::Values(SpaceCase{"CompleteDisc", 100, 100, 100, 100},
                      SpaceCase{"IntegerPartOfFortyNineAndAHalf", 200, 99, 99, 49},
                      SpaceCase{"Half", 300, 150, 150, 50},
                      SpaceCase{"AboveTheMaximumIsFull", 100, 150, 100, 100},
                      SpaceCase{"NegativeIsEmpty", 100, -5, 0, 0},
                      SpaceCase{"MaximumZeroShowsNothing", 0, 50, 0, 0},
                      SpaceCase{"MaximumMinusOneIsRefused", -1, 50, 0, 0, true},
                      SpaceCase{"WholeRangeWithoutOverflow", kMax32, kMax32 - 1, kMax32 - 1, 99},
                      SpaceCase{"WholeRangeFull", kMax32, kMax32, kMax32, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GaugeState, StartsAtZeroOfOneHundred) {
  const GaugeState gauge;
  EXPECT_EQ(gauge.MinValue(), 0);
  EXPECT_EQ(gauge.MaxValue(), 100);
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_EQ(gauge.Percent(), 0);
}

TEST(GaugeState, NegativeMaximumIsRefusedAndChangesNothing) {
  GaugeState gauge;
  gauge.SetMaxValue(300);
  gauge.SetProgress(150);
  // Caught by hand so that the message can be compared too; the state checks after it show that
  // the earlier 150 of 300 survives.
  try {
    gauge.SetMaxValue(-150);
    FAIL() << "no error";
  } catch (const GaugeRangeError& e) {
    EXPECT_STREQ(e.what(), "Value must be between 1 and 2147483647");
  }
  EXPECT_EQ(gauge.MaxValue(), 300);
  EXPECT_EQ(gauge.Progress(), 150);
  EXPECT_EQ(gauge.Percent(), 50);
}

TEST(GaugeState, RedrawOnlyWhenThePictureChanges) {
  GaugeState gauge;
  EXPECT_FALSE(gauge.SetMaxValue(100)) << "same maximum";
  // A new maximum asks for a redraw even though 0 of 300 is still 0 %.
  EXPECT_TRUE(gauge.SetMaxValue(300));

  EXPECT_TRUE(gauge.SetProgress(3));  // 0 % -> 1 %
  // 5 of 300 is 1.67 %, cut to the same 1 % that 3 gave.
  EXPECT_FALSE(gauge.SetProgress(5)) << "still 1 %";
  EXPECT_EQ(gauge.Progress(), 5) << "stored all the same";
  EXPECT_FALSE(gauge.SetProgress(5)) << "same progress";
  EXPECT_TRUE(gauge.SetProgress(-7)) << "clamped to 0: back to 0 %";
  EXPECT_FALSE(gauge.SetProgress(-1)) << "clamped to the stored 0";
}

TEST(GaugeState, LoweringTheMaximumPullsTheProgressDown) {
  GaugeState gauge;
  gauge.SetProgress(80);
  // The stored 80 is cut to 50, so the gauge goes from 80 % to 100 %.
  EXPECT_TRUE(gauge.SetMaxValue(50));
  EXPECT_EQ(gauge.Progress(), 50);
  EXPECT_EQ(gauge.Percent(), 100);
}

TEST(GaugeState, MaximumEqualToTheMinimumIsAccepted) {
  GaugeState gauge;
  gauge.SetProgress(40);
  EXPECT_TRUE(gauge.SetMaxValue(0));
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_EQ(gauge.Percent(), 0);
  // 99 is clamped to the 0 already stored, so nothing changes.
  EXPECT_FALSE(gauge.SetProgress(99));
}

}  // namespace
}  // namespace orvane::app
