// The window tests run on Qt's offscreen platform: no display, and no window
// manager frame around the window.
#include <gtest/gtest.h>

#include <QApplication>

#include "window_qt/fonts.h"
#include "app/handlers.h"

int main(int argc, char** argv) {
  // Offscreen; a variant given in the environment (a screen of twice the
  // density, offscreen:configfile=...) stays.
  if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  const auto title = orvane::app::kApplicationTitle;
  QApplication::setApplicationName(QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size())));
  orvane::window_qt::RegisterFonts();
  return RUN_ALL_TESTS();
}
