#include "rig.h"

#include <malloc.h>
#include <unistd.h>

#include <exception>
#include <fstream>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVANE_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVANE_SANITIZER_HEAP 1
#endif
#ifdef ORVANE_SANITIZER_HEAP
// The sanitizers' allocator reports its own figures (g++ ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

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

std::size_t HeapInUse() {
#ifdef ORVANE_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace orvane::hardening
