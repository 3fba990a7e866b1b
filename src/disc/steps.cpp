#include "disc/steps.h"

#include <fmt/format.h>

#include "disc/bytes.h"
#include "disc/manufacturer.h"
#include "scsi/aspi.h"
#include "scsi/opcodes.h"

namespace orvane::disc {

namespace {

// READ DISC INFORMATION, as far as it is read:
//   byte 2   bit 4 Erasable, bits 3-2 State of Last Session, bits 1-0 Disc Status
//   byte 4   Number of Sessions (LSB)
//   byte 8   Disc Type
//   bytes 21-23 Last Possible Lead-out Start Time, M S F
constexpr std::size_t kDiscStatusByte = 2;
constexpr std::size_t kSessionsByte = 4;
constexpr std::size_t kDiscTypeByte = 8;
constexpr std::size_t kLeadOutM = 21, kLeadOutS = 22, kLeadOutF = 23;

// READ TOC/PMA/ATIP format 0100b: a 4-byte header, then the descriptor.
//   byte 4   bits 6-4 Indicative Target Writing Power
//   byte 6   bit 6 Disc Type (1 = CD-RW), bits 5-3 Disc Sub-Type, bit 2 A1 Valid
//   bytes 8-10  ATIP Start Time of Lead-in, M S F
//   byte 16  A1: bits 3-0 highest usable CLV recording speed
//   byte 17  A1: bits 6-4 power multiplication factor, bits 3-1 target value
//            of the modulation/power function
//   byte 18  A1: bits 6-4 recommended erase/write power ratio
constexpr std::size_t kPowerByte = 4;
constexpr std::size_t kDiscKindByte = 6;
constexpr std::size_t kLeadInM = 8, kLeadInS = 9, kLeadInF = 10;
constexpr std::size_t kA1Speed = 16, kA1Power = 17, kA1Ratio = 18;

std::string_view DiscStatusLine(unsigned status) {
  switch (status) {
    case 0: return "Disk Empty";
    case 1: return "Disk Incomplete (Appendable)";
    case 2: return "Disk Complete (Last session is closed)";
    default: return "";
  }
}

std::string_view LastSessionLine(unsigned state) {
  switch (state) {
    case 0: return "Last Session Empty";
    case 1: return "Last Session Incomplete";
    case 3: return "Last Session Complete";
    default: return "";
  }
}

std::string_view DiscTypeLine(std::uint8_t type) {
  switch (type) {
    case 0x00: return "CD-DA or CD-ROM Disc";
    case 0x10: return "CD-I Disc";
    case 0x20: return "CD-ROM XA Disc";
    case 0xFF: return "Undefined Disk Type";
    default: return "";
  }
}

std::string_view SpeedText(unsigned subType) {
  switch (subType) {
    case 1: return "High Speed(10X) ";
    case 2: return "Ultra Speed(24X) ";
    default: return "";
  }
}

}  // namespace

std::array<std::uint8_t, 10> ReadCapacityCdb() { return {scsi::READ_CAPACITY}; }

std::array<std::uint8_t, 10> ReadDiscInformationCdb() {
  return {scsi::READ_DISC_INFORMATION, 0, 0, 0, 0, 0, 0, 0, kReadDiscInformationLength, 0};
}

std::array<std::uint8_t, 10> ReadAtipCdb() {
  return {scsi::READ_TOC_PMA_ATIP, 0, scsi::TOC_FORMAT_ATIP, 0, 0, 0, 0, 0, kReadAtipLength, 0};
}

std::string_view SenseKeyMessage(int senseKey) {
  switch (senseKey) {
    case scsi::kSenseNotReady: return "Drive not ready";
    case scsi::kSenseIllegalRequest: return "Request can't perform";
    case scsi::kSenseUnitAttention: return "New Disk in Drive";
    default: return "Error";
  }
}

std::int32_t DecodeUsedBlocks(std::span<const std::uint8_t> answer) {
  // Byte 0, the top of the 32-bit address, is dropped.
  return static_cast<std::int32_t>(be24(answer, 1));
}

DiscInfoDecoded DecodeDiscInfo(std::span<const std::uint8_t> d, std::int32_t usedBlocks) {
  DiscInfoDecoded out;
  const std::uint8_t flags = d[kDiscStatusByte];
  const unsigned discStatus = bits(flags, 1, 0);

  out.linesBeforeGauge.emplace_back("->");
  out.linesBeforeGauge.emplace_back(bits(flags, 4, 4) ? "Rewritable Disk" : "No Rewritable Disk");
  out.linesBeforeGauge.emplace_back(DiscStatusLine(discStatus));
  if (discStatus == 2) {
    // A closed disc is full, whatever the lead-out field holds.
    out.gaugeMaximum = 100;
    out.gaugeProgress = 100;
  } else {
    const int m = d[kLeadOutM], s = d[kLeadOutS], f = d[kLeadOutF];
    out.linesBeforeGauge.push_back(fmt::format("Last Possible Start Time of Lead-out - {:02}m {:02}s {:02}f", m, s, f));
    // The block address of the lead-out start at frame 0 of its second:
    // 00:02:00 is block 0, so a start before 00:02 is negative.
    out.gaugeMaximum = (m * 60 + s) * 75 - 150;
    out.gaugeProgress = usedBlocks;
  }
  out.linesAfterGauge.push_back(fmt::format("Number of Sessions - {}", d[kSessionsByte]));
  out.linesAfterGauge.emplace_back(LastSessionLine(bits(flags, 3, 2)));
  out.linesAfterGauge.emplace_back(DiscTypeLine(d[kDiscTypeByte]));
  out.linesAfterGauge.emplace_back("");
  return out;
}

std::vector<std::string> DecodeAtip(std::span<const std::uint8_t> a) {
  std::vector<std::string> lines;
  const std::uint8_t kind = a[kDiscKindByte];
  const bool rewritable = bits(kind, 6, 6) != 0;
  // Only a CD-RW has a sub-type that counts; a CD-R's bits are ignored.
  const unsigned subType = rewritable ? bits(kind, 5, 3) : 0;
  lines.push_back(rewritable ? fmt::format("Media Type - {}CD-RW", SpeedText(subType)) : "Media Type - CD-R");

  const std::uint8_t m = a[kLeadInM], s = a[kLeadInS], f = a[kLeadInF];
  lines.push_back(fmt::format("Start time of Lead-in - {:02}m {:02}s {:02}f  (Media Manufacturer Mark)", m, s, f));
  lines.push_back(fmt::format("Media Manufacturer - {}", ManufacturerName(ManufacturerKey(m, s, f))));

  // The units digit of the lead-in frame is the media type code; above 4 the
  // disc wants the short write strategy.
  const int code = f % 10;
  lines.push_back(fmt::format("Media Type Code - {}{}", code,
                              code > 4 ? " (Short Strategy I3 write pulse)" : " (Long Strategy I3 write pulse)"));
  lines.push_back(fmt::format("Indicative Target Writing Power - {}", bits(a[kPowerByte], 6, 4)));

  if (bits(kind, 2, 2)) {
    if (subType == 0)
      lines.push_back(fmt::format("Highest Usable CLV Recording Speed - {}X", bits(a[kA1Speed], 3, 0) * 2));
    lines.push_back(fmt::format("Power Multiplication Factor - {}", bits(a[kA1Power], 6, 4)));
    lines.push_back(fmt::format("Target value of the Modulation/Power function - {}", bits(a[kA1Power], 3, 1)));
    lines.push_back(fmt::format("Recommended Erase/Write Power Ratio (Peo/Weo) - {}", bits(a[kA1Ratio], 6, 4)));
  } else {
    lines.emplace_back("A1 marker = 0");
  }
  return lines;
}

StepResult ReadCapacity(DiscSession& session, ReportTarget& report, int hostAdapter, int targetId) {
  const auto request = scsi::ExecScsiRequest(session.aspi, hostAdapter, targetId, ReadCapacityCdb(), 10,
                                             kReadCapacityLength);
  if (!request.Succeeded()) {
    const scsi::Sense sense = request.Sense();
    report.AppendReportLine(SenseKeyMessage(sense.key));
    return StepResult::Refused(sense);
  }
  session.UsedBlocks = DecodeUsedBlocks(request.DataBuffer());
  const auto answer = request.DataBuffer().first(kReadCapacityLength);
  session.capacityAnswer.assign(answer.begin(), answer.end());
  return StepResult::Read();
}

StepResult ReadDiscInfo(DiscSession& session, ReportTarget& report, int hostAdapter, int targetId) {
  const auto request = scsi::ExecScsiRequest(session.aspi, hostAdapter, targetId, ReadDiscInformationCdb(), 10,
                                             kReadDiscInformationLength);
  if (!request.Succeeded()) {
    const scsi::Sense sense = request.Sense();
    report.AppendReportLine(SenseKeyMessage(sense.key));
    return StepResult::Refused(sense);
  }
  const auto answer = request.DataBuffer().first(kReadDiscInformationLength);
  session.discInformationAnswer.assign(answer.begin(), answer.end());
  const DiscInfoDecoded decoded = DecodeDiscInfo(request.DataBuffer(), session.UsedBlocks);
  for (const auto& line : decoded.linesBeforeGauge) report.AppendReportLine(line);
  report.SetSpaceGauge(decoded.gaugeMaximum, decoded.gaugeProgress);  // may raise: the step ends here
  for (const auto& line : decoded.linesAfterGauge) report.AppendReportLine(line);
  return StepResult::Read();
}

StepResult ReadAtip(DiscSession& session, ReportTarget& report, int hostAdapter, int targetId) {
  const auto request =
      scsi::ExecScsiRequest(session.aspi, hostAdapter, targetId, ReadAtipCdb(), 10, kReadAtipLength);
  if (!request.Succeeded()) {
    // A drive that cannot read ATIP (a CD-ROM reader, a pressed disc) says
    // ILLEGAL REQUEST; anything else passes silently.
    const scsi::Sense sense = request.Sense();
    if (sense.key == scsi::kSenseIllegalRequest) report.AppendReportLine(kAtipRefusedLine);
    return StepResult::Refused(sense);
  }
  for (const auto& line : DecodeAtip(request.DataBuffer())) report.AppendReportLine(line);
  return StepResult::Read();
}

}  // namespace orvane::disc
