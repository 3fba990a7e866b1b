// The three disc steps of the INFO command. Each builds its CDB, runs it
// through ExecScsiRequest, decodes the answer and appends whole lines to the
// report. The decoders are pure functions over the answer's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disc/report_target.h"
#include "disc/step_result.h"
#include "scsi/wnaspi32.h"

namespace orvane::disc {

// What lives across INFO commands on the disc side: the manager the program
// is bound to, and the used blocks of the last successful READ CAPACITY.
struct DiscSession {
  explicit DiscSession(scsi::Wnaspi32& manager) : aspi(manager) {}
  scsi::Wnaspi32& aspi;
  std::int32_t UsedBlocks = 0;
  // The last INFO's answers to READ CAPACITY and READ DISC INFORMATION, as
  // the drive sent them (empty when it refused or INFO did not get there):
  // the layout step reads the disc's tracks from them.
  std::vector<std::uint8_t> capacityAnswer;
  std::vector<std::uint8_t> discInformationAnswer;
};

// READ CAPACITY, READ DISC INFORMATION and READ TOC/PMA/ATIP (format 4).
std::array<std::uint8_t, 10> ReadCapacityCdb();
std::array<std::uint8_t, 10> ReadDiscInformationCdb();
std::array<std::uint8_t, 10> ReadAtipCdb();
inline constexpr int kReadCapacityLength = 8;
inline constexpr int kReadDiscInformationLength = 66;
inline constexpr int kReadAtipLength = 28;

// What ReadAtip writes when the drive refuses the ATIP (ILLEGAL REQUEST).
inline constexpr std::string_view kAtipRefusedLine = "ATIP request can't perform";

// The failure line of READ CAPACITY and READ DISC INFORMATION.
std::string_view SenseKeyMessage(int senseKey);

// The lower 24 bits of the last logical block address (bytes 1-3).
std::int32_t DecodeUsedBlocks(std::span<const std::uint8_t> answer);

// The disc information lines, and the gauge values they imply.
struct DiscInfoDecoded {
  std::vector<std::string> linesBeforeGauge;  // "->" up to the lead-out line
  std::int32_t gaugeMaximum = 0;
  std::int32_t gaugeProgress = 0;
  std::vector<std::string> linesAfterGauge;  // sessions to the closing empty line
};
DiscInfoDecoded DecodeDiscInfo(std::span<const std::uint8_t> answer, std::int32_t usedBlocks);

// The ATIP lines.
std::vector<std::string> DecodeAtip(std::span<const std::uint8_t> answer);

// The steps. Each returns what it found. ReadCapacity and ReadDiscInfo
// write their failure line, chosen by the sense key, when the drive refused;
// ReadAtip writes "ATIP request can't perform" for ILLEGAL REQUEST and
// nothing for any other refusal. An error the gauge raises leaves the step
// at once, with the lines written before it in the report.
StepResult ReadCapacity(DiscSession& session, ReportTarget& report, int hostAdapter, int targetId);
StepResult ReadDiscInfo(DiscSession& session, ReportTarget& report, int hostAdapter, int targetId);
StepResult ReadAtip(DiscSession& session, ReportTarget& report, int hostAdapter, int targetId);

}  // namespace orvane::disc
