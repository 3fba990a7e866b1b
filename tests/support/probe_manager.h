// What a window shows while a drive command is under way: a manager that
// passes every call on to another one and, just before each SCSI command goes
// to it, runs a probe on the thread that sends it.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "scsi/srb.h"
#include "scsi/wnaspi32.h"

namespace orvane::testing {

class ProbeManager final : public scsi::Wnaspi32 {
 public:
  ProbeManager(scsi::Wnaspi32& aspi, std::function<void()> probe) : aspi_(aspi), probe_(std::move(probe)) {}
  std::uint32_t GetASPI32SupportInfo() override { return aspi_.GetASPI32SupportInfo(); }
  std::uint32_t SendASPI32Command(void* srb) override {
    if (static_cast<const std::uint8_t*>(srb)[0] == scsi::SC_EXEC_SCSI_CMD) probe_();
    return aspi_.SendASPI32Command(srb);
  }

 private:
  scsi::Wnaspi32& aspi_;
  std::function<void()> probe_;
};

// A CD-ROM drive whose every command completes late, from another thread.
constexpr std::string_view kLateDrive = R"({"adapters": [{"identifier": "A", "devices": [{
    "target": 1, "delay_us": 2000,
    "inquiry": {"data": "05 80 05 32 1f 00 00 00 56 45 4e 44 4f 52 2d 41 43 44 2d 52 57 20 44 52 49 56 45 20 30 30 30 31 31 2e 30 30"},
    "read_capacity": {"data": "00 00 12 34 00 00 08 00"},
    "read_disc_information": {"data": "00 20 0e 01 01 01 01 00 00 00 00 00 00 00 00 00 00 61 1a 41 00 4f 3b 4a"},
    "read_atip": {"data": "00 1a 00 00 50 00 84 00 61 18 01 00 4f 3b 4a 00 06 30 00 00 00 00 00 00 00 00 00 00"}}]}]})";

}  // namespace orvane::testing
