// What the windows' handlers meet besides drive answers: a bus whose disc
// makes the gauge refuse its maximum, and a manager that throws. Shared by
// the Qt and the Win32 window's tests.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "scsi/wnaspi32.h"

namespace orvane::testing {

// A drive whose disc information puts the lead-out before 00:02:00 on a disc
// that is not complete: the gauge is asked for a maximum of -150.
constexpr std::string_view kLeadOutBeforeBlockZero = R"({"adapters": [{"identifier": "A", "devices": [{
    "target": 1,
    "inquiry": {"data": "05 80 05 32 1f 00 00 00 56 45 4e 44 4f 52 2d 41 43 44 2d 52 57 20 44 52 49 56 45 20 30 30 30 31 31 2e 30 30"},
    "read_capacity": {"data": "00 00 12 34 00 00 08 00"},
    "read_disc_information": {"data": "00 20 01 01 02 02 02 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    "read_atip": {"data": "00 1a 00 00 50 00 84 00 61 18 01 00 4f 3b 4a 00 06 30 00 00 00 00 00 00 00 00 00 00"}}]}]})";

// A manager that fails in a way no drive answer can: an exception.
class BrokenManager final : public scsi::Wnaspi32 {
 public:
  std::uint32_t GetASPI32SupportInfo() override { throw std::runtime_error("<b>manager</b> gone %s"); }
  std::uint32_t SendASPI32Command(void*) override { throw std::runtime_error("unreachable"); }
};

}  // namespace orvane::testing
