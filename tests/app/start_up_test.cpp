// Start-up on the headless form: the same handler the window runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/start_up_cases.h"
#include "app/handlers.h"
#include "app/headless_form.h"

namespace orvane::app {
namespace {

using testing::StartUpCase;

class StartUpHeadless : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(StartUpHeadless, EndsInTheExpectedState) {
  const StartUpCase& c = GetParam();
  auto sim = testing::SimBus(c.json);
  Program program(*sim, *sim);
  HeadlessForm form;
  form.gauge.SetProgress(30);  // start-up must set it back to 0
  StartUp(form, program);

  EXPECT_EQ(form.infoEnabled, c.infoEnabled);
  EXPECT_EQ(form.drives, c.entries);
  EXPECT_EQ(form.selected.value_or(-1), c.selected);
  EXPECT_EQ(form.SelectedDriveText(), c.selected < 0 ? "" : c.entries[static_cast<std::size_t>(c.selected)]);
  if (!c.status.empty()) {
    EXPECT_EQ(form.StatusLog(), c.status);
  }
  EXPECT_EQ(form.gauge.Percent(), 0);
  EXPECT_EQ(form.backColor, kGaugeBackColor);
  EXPECT_EQ(form.foreColor, kGaugeForeColor);
  EXPECT_TRUE(form.report.empty());
  EXPECT_EQ(program.cdromDrives.size(), c.entries.size());
}

INSTANTIATE_TEST_SUITE_P(Buses, StartUpHeadless, ::testing::ValuesIn(testing::StartUpCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartUpHeadless, FailedInstallCheckSendsNothing) {
  auto sim = testing::SimBus(testing::StartUpCases()[0].json);
  Program program(*sim, *sim);
  HeadlessForm form;
  StartUp(form, program);
  EXPECT_TRUE(sim->Sent().empty());
}

}  // namespace
}  // namespace orvane::app
