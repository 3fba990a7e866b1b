#include "rig.h"

#include <exception>

namespace orvane::hardening {

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "{gauge " << outcome.gaugeProgress << "/" << outcome.gaugeMax;
  if (!outcome.error.empty()) *out << ", error \"" << outcome.error << "\"";
  *out << ", report:";
  for (const auto& line : outcome.report) *out << "\n  \"" << line << "\"";
  *out << "}";
}

Rig::Rig(scsi::BusDescription bus)
    : sim(std::make_unique<scsi::SimulatedManager>(std::move(bus))), program(*sim, *sim) {}

std::string Rig::StartUp() {
  try {
    app::StartUp(form, program);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

Outcome Rig::Info(int entry) {
  form.SelectDriveEntry(entry);
  Outcome out;
  try {
    app::InfoCommand(form, program);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  out.report = form.report;
  out.gaugeMax = form.gauge.MaxValue();
  out.gaugeProgress = form.gauge.Progress();
  return out;
}

scsi::BusDescription HardeningBus(std::string_view fileName) {
  return scsi::LoadBusFile(std::string(ORVANE_HARDENING_BUSES) + "/" + std::string(fileName));
}

}  // namespace orvane::hardening
