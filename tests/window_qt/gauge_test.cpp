// The gauge's picture, read back pixel by pixel.
#include "window_qt/gauge.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetrics>
#include <QImage>
#include <QString>

#include "window_qt/fonts.h"
#include "app/form.h"

namespace orvane::window_qt {
namespace {

const QColor kBack(app::kGaugeBackColor.r, app::kGaugeBackColor.g, app::kGaugeBackColor.b);
const QColor kFore(app::kGaugeForeColor.r, app::kGaugeForeColor.g, app::kGaugeForeColor.b);
constexpr int kWidth = 344;
constexpr int kHeight = 16;

QRgb Inverse(QColor c) { return qRgb(255 - c.red(), 255 - c.green(), 255 - c.blue()); }

// The gauge painted into an image of the given device pixel ratio, as into
// the window's backing store on a screen of that density.
QImage Picture(std::int32_t maximum, std::int32_t progress, int ratio) {
  Gauge gauge;
  gauge.resize(kWidth, kHeight);
  gauge.setFont(TahomaFont());
  gauge.SetBackColor(kBack);
  gauge.SetForeColor(kFore);
  gauge.SetMaxValue(maximum);
  gauge.SetProgress(progress);
  QImage image(kWidth * ratio, kHeight * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::red);  // shows anything left unpainted
  gauge.render(&image);
  return image;
}

struct PictureCase {
  const char* name;
  std::int32_t maximum, progress;
  int percent;
  int doneWidth;  // of the inner 342 pixels
  bool textOverDone, textOverRest;
  friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
};

// At 96 pixels per inch and at twice that: everything grows by the ratio in
// device pixels and stays sharp.
class GaugePicture : public ::testing::TestWithParam<std::tuple<PictureCase, int>> {};

TEST_P(GaugePicture, FrameBarAndInvertedText) {
  const auto& [c, ratio] = GetParam();
  const QImage image = Picture(c.maximum, c.progress, ratio);
  const int width = kWidth * ratio, height = kHeight * ratio;
  ASSERT_EQ(image.size(), QSize(width, height));
  EXPECT_EQ(Gauge::DoneWidth(kWidth - 2, c.percent), c.doneWidth);

  // One black line all round: one logical pixel, ratio device pixels.
  const auto inFrame = [&](int x, int y) { return x < ratio || y < ratio || x >= width - ratio || y >= height - ratio; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!inFrame(x, y)) continue;
      ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << "frame at " << x << "," << y;
    }
  }

  // Inside: the done colour over the whole height up to the done width, the
  // rest colour after it, and where the text is, exactly the inverse of the
  // colour beneath: no other colour anywhere (no antialiasing, no blur).
  int inverted = 0, left = width, right = -1;
  bool overDone = false, overRest = false;
  for (int y = ratio; y < height - ratio; ++y) {
    for (int x = ratio; x < width - ratio; ++x) {
      const QColor beneath = x / ratio - 1 < c.doneWidth ? kFore : kBack;
      const QRgb pixel = image.pixel(x, y);
      if (pixel == beneath.rgb()) continue;
      ASSERT_EQ(pixel, Inverse(beneath)) << "at " << x << "," << y;
      ++inverted;
      left = std::min(left, x);
      right = std::max(right, x);
      (beneath == kFore ? overDone : overRest) = true;
    }
  }
  // The text: centred, about as wide as "p%" in the gauge's font, drawn at
  // the device's resolution (not a magnified picture of the small text).
  const int textWidth = QFontMetrics(TahomaFont()).horizontalAdvance(QString::number(c.percent) + '%') * ratio;
  EXPECT_GT(inverted, 20 * ratio * ratio);
  EXPECT_NEAR(right - left + 1, textWidth, 3 * ratio);
  EXPECT_NEAR((left + right + 1) / 2.0, width / 2.0, 2.0 * ratio);
  EXPECT_EQ(overDone, c.textOverDone);
  EXPECT_EQ(overRest, c.textOverRest);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GaugePicture,
    ::testing::Combine(::testing::Values(PictureCase{"Empty", 100, 0, 0, 0, false, true},
                                         PictureCase{"Quarter", 100, 25, 25, 85, false, true},
                                         PictureCase{"TextAcrossTheEdge", 300, 150, 50, 171, true, true},
                                         PictureCase{"Full", 100, 100, 100, 342, true, false},
                                         PictureCase{"MaximumZero", 0, 50, 0, 0, false, true}),
                       ::testing::Values(1, 2)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_x" + std::to_string(std::get<1>(info.param));
    });

TEST(Gauge, RefusedMaximumLeavesThePicture) {
  Gauge gauge;
  gauge.SetMaxValue(200);
  gauge.SetProgress(99);
  EXPECT_THROW(gauge.SetMaxValue(-150), app::GaugeRangeError);
  EXPECT_EQ(gauge.State().MaxValue(), 200);
  EXPECT_EQ(gauge.Percent(), 49);
  EXPECT_EQ(gauge.focusPolicy(), Qt::NoFocus);
}

// ---------------------------------------------------------------- accessibility

TEST(GaugeAccessibility, AProgressBarWhoseValueIsThePercentage) {
  Gauge gauge;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&gauge);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
  EXPECT_FALSE(iface->state().focusable);
  QAccessibleValueInterface* value = iface->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 100);
  EXPECT_EQ(value->currentValue().toInt(), 0);
  EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("0%"));

  // The value is the percentage shown, not the progress.
  struct Step {
    const char* what;
    std::int32_t maximum, progress;
    int percent;
  };
  for (const Step& step : {Step{"max 200, progress 99", 200, 99, 49}, Step{"max 99 lowers the progress", 99, 99, 100},
                           Step{"max 300, progress 150", 300, 150, 50}, Step{"negative progress", 300, -5, 0},
                           Step{"progress above the maximum", 300, 301, 100}, Step{"max 0", 0, 50, 0}}) {
    gauge.SetMaxValue(step.maximum);
    gauge.SetProgress(step.progress);
    EXPECT_EQ(value->currentValue().toInt(), step.percent) << step.what;
    EXPECT_EQ(iface->text(QAccessible::Value), QString::number(step.percent) + '%') << step.what;
  }

  // A refused maximum leaves the value; assistive tools cannot set it.
  gauge.SetMaxValue(200);
  gauge.SetProgress(99);
  EXPECT_THROW(gauge.SetMaxValue(-150), app::GaugeRangeError);
  EXPECT_EQ(value->currentValue().toInt(), 49);
  value->setCurrentValue(70);
  EXPECT_EQ(gauge.Percent(), 49);
}

}  // namespace
}  // namespace orvane::window_qt
