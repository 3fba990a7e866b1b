// The gauge's picture, read back pixel by pixel.
#include "window/gauge.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QString>

#include "window/fonts.h"
#include "window/form.h"

namespace orvane::window {
namespace {

const QColor kBack(kGaugeBackColor.r, kGaugeBackColor.g, kGaugeBackColor.b);
const QColor kFore(kGaugeForeColor.r, kGaugeForeColor.g, kGaugeForeColor.b);
// The one-pixel frame on each side leaves an inner area of 342 by 14, which is why the widths
// below are taken from kWidth - 2.
constexpr int kWidth = 344;
constexpr int kHeight = 16;

// qRgb sets alpha to 255, so the result can be compared directly with a pixel of an RGB32 image.
QRgb Inverse(QColor c) { return qRgb(255 - c.red(), 255 - c.green(), 255 - c.blue()); }

QImage Picture(std::int32_t maximum, std::int32_t progress) {
  Gauge gauge;
  gauge.resize(kWidth, kHeight);
  gauge.setFont(TahomaFont());
  gauge.SetBackColor(kBack);
  gauge.SetForeColor(kFore);
  gauge.SetMaxValue(maximum);
  gauge.SetProgress(progress);
  // grab() renders the widget without showing it. RGB32 makes each pixel read back opaque, as the
  // exact comparisons with qRgb() need.
  return gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct PictureCase {
  const char* name;
  std::int32_t maximum, progress;
  int percent;
  // Whole pixels, rounded down: 25 percent of 342 is 85.5, so 85.
  int doneWidth;  // of the inner 342 pixels
  bool textOverDone, textOverRest;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
};

class GaugePicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(GaugePicture, FrameBarAndInvertedText) {
  const PictureCase& c = GetParam();
  const QImage image = Picture(c.maximum, c.progress);
  // Fatal, because the loops below index pixels by these constants and must not run on an image of
  // another size.
  ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
  EXPECT_EQ(Gauge::DoneWidth(kWidth - 2, c.percent), c.doneWidth);

  // One black line all round.
  for (int x = 0; x < kWidth; ++x) {
    ASSERT_EQ(image.pixel(x, 0), qRgb(0, 0, 0)) << "top, x " << x;
    ASSERT_EQ(image.pixel(x, kHeight - 1), qRgb(0, 0, 0)) << "bottom, x " << x;
  }
  for (int y = 0; y < kHeight; ++y) {
    ASSERT_EQ(image.pixel(0, y), qRgb(0, 0, 0)) << "left, y " << y;
    ASSERT_EQ(image.pixel(kWidth - 1, y), qRgb(0, 0, 0)) << "right, y " << y;
  }

  // Inside: the done colour over the whole height up to the done width, the
  // rest colour after it, and where the text is, exactly the inverse of the
  // colour beneath: no other colour anywhere (no antialiasing).
  int inverted = 0, left = kWidth, right = -1;
  bool overDone = false, overRest = false;
  for (int y = 1; y < kHeight - 1; ++y) {
    for (int x = 1; x < kWidth - 1; ++x) {
      // x - 1 is the column inside the frame: with a done width of 85, columns x = 1 to 85 are
      // done and x = 86 is the first of the rest.
      const QColor beneath = x - 1 < c.doneWidth ? kFore : kBack;
      const QRgb pixel = image.pixel(x, y);
      if (pixel == beneath.rgb()) continue;
      ASSERT_EQ(pixel, Inverse(beneath)) << "at " << x << "," << y;
      ++inverted;
      left = std::min(left, x);
      right = std::max(right, x);
      (beneath == kFore ? overDone : overRest) = true;
    }
  }
  // The text: centred, about as wide as "p%" in the gauge's font.
  const int textWidth = QFontMetrics(TahomaFont()).horizontalAdvance(QString::number(c.percent) + '%');
  EXPECT_GT(inverted, 20);
  // The advance includes the blank space beside the glyphs while the bounds cover only inked
  // pixels, hence the tolerance.
  EXPECT_NEAR(right - left + 1, textWidth, 3);
  // The + 1 takes the right edge of the last pixel: ink from 160 to 183 has its centre at 172,
  // half of 344.
  EXPECT_NEAR((left + right + 1) / 2.0, kWidth / 2.0, 2.0);
  EXPECT_EQ(overDone, c.textOverDone);
  EXPECT_EQ(overRest, c.textOverRest);
}

INSTANTIATE_TEST_SUITE_P(Table, GaugePicture,
                         ::testing::Values(PictureCase{"Empty", 100, 0, 0, 0, false, true},
                                           PictureCase{"Quarter", 100, 25, 25, 85, false, true},
                                           PictureCase{"TextAcrossTheEdge", 300, 150, 50, 171, true, true},
                                           PictureCase{"Full", 100, 100, 100, 342, true, false},
                                           PictureCase{"MaximumZero", 0, 50, 0, 0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gauge, RefusedMaximumLeavesThePicture) {
  Gauge gauge;
  gauge.SetMaxValue(200);
  gauge.SetProgress(99);
  EXPECT_THROW(gauge.SetMaxValue(-150), GaugeRangeError);
  EXPECT_EQ(gauge.State().MaxValue(), 200);
  // 99 of 200 is 49.5 percent, rounded down. The same value after the throw shows that the refused
  // maximum changed neither maximum nor progress.
  EXPECT_EQ(gauge.Percent(), 49);
  EXPECT_EQ(gauge.focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace orvane::window
