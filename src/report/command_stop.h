// Ctrl+C during the reports of a run without a watch (with --scan, which
// takes the first Ctrl+C): the drive command in flight is answered, and no
// other is sent. INFO then ends as an error ends it: what it wrote so far
// is printed, with "Stopped" as its error, and its scan never begins.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>

#include "scsi/wnaspi32.h"

namespace orvane::report {

class StoppedError : public std::runtime_error {
 public:
  StoppedError() : std::runtime_error("Stopped") {}
};

class StopBetweenCommands final : public scsi::Wnaspi32 {
 public:
  explicit StopBetweenCommands(scsi::Wnaspi32& manager) : manager_(manager) {}
  // Set before any drive's thread starts.
  void StopWhen(std::function<bool()> requested) { requested_ = std::move(requested); }

  std::uint32_t GetASPI32SupportInfo() override { return manager_.GetASPI32SupportInfo(); }
  // Raises StoppedError in place of sending a block once a stop is asked.
  std::uint32_t SendASPI32Command(void* srb) override {
    if (requested_ && requested_()) throw StoppedError();
    return manager_.SendASPI32Command(srb);
  }

 private:
  scsi::Wnaspi32& manager_;
  std::function<bool()> requested_;
};

}  // namespace orvane::report
