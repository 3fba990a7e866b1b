// What a disc command found: the drive answered and the step wrote its
// lines, or it did not, with what the drive said. What follows a step (the
// next step, the media step, the report tool, the watch) decides from this,
// never from the lines the step wrote.
#pragma once

#include <cstdint>

#include "scsi/sense.h"

namespace orvane::disc {

struct StepResult {
  bool read = false;
  // What the drive said when it refused the command; all 0 when it said
  // nothing (no CHECK CONDITION, no sense, no drive).
  scsi::Sense sense;

  static StepResult Read() { return {true, {}}; }
  static StepResult Refused(scsi::Sense sense) { return {false, sense}; }

  bool RefusedWith(std::uint8_t senseKey) const { return !read && sense.key == senseKey; }
  bool operator==(const StepResult&) const = default;
};

}  // namespace orvane::disc
