// The main window over a simulated bus given as JSON, with the errors its
// handlers raise collected instead of shown.
#pragma once

#include <QString>
#include <memory>
#include <string_view>
#include <vector>

#include "app/handlers.h"
#include "support/sim_bus.h"
#include "window_qt/tform1.h"

namespace orvane::window_qt {

struct Window {
  explicit Window(std::string_view json) : sim(testing::SimBus(json)), program(*sim, *sim) {
    form = std::make_unique<TForm1>(program, [this](const QString& text) { errors.push_back(text); });
  }
  std::unique_ptr<scsi::SimulatedManager> sim;
  app::Program program;
  std::vector<QString> errors;
  std::unique_ptr<TForm1> form;
};

}  // namespace orvane::window_qt
