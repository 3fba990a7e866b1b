// The Win32 window over a simulated bus, and the same bus with the headless
// form, as the window tests set them side by side.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless_form.h"
#include "support/sim_bus.h"
#include "window_driver.h"
#include "window_win32/tform1.h"

namespace orvane::window_win32 {

// The window over a simulated bus, with the errors its handlers raise
// collected instead of shown.
struct Window {
  explicit Window(std::string_view json) : Window(testing::SimBus(json)) {}
  explicit Window(std::unique_ptr<scsi::SimulatedManager> bus) : sim(std::move(bus)), program(*sim, *sim) {
    form = std::make_unique<TForm1>(program, [this](const std::string& text) { errors.push_back(text); });
  }
  testing::WindowDriver Driver() const { return testing::WindowDriver(form->Handle()); }
  std::unique_ptr<scsi::SimulatedManager> sim;
  app::Program program;
  std::vector<std::string> errors;
  std::unique_ptr<TForm1> form;
};

// The same bus with the headless form, as the report tool runs it.
struct Headless {
  explicit Headless(std::unique_ptr<scsi::SimulatedManager> bus) : sim(std::move(bus)), program(*sim, *sim) {
    app::StartUp(form, program);
  }
  std::unique_ptr<scsi::SimulatedManager> sim;
  app::Program program;
  app::HeadlessForm form;
};

inline constexpr std::string_view kNoCdrom = R"({"adapters": [{"identifier": "A"}]})";

}  // namespace orvane::window_win32
