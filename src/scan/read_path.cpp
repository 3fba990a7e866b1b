#include "scan/read_path.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/range_error.h"
#include "scsi/aspi.h"
#include "scsi/scsi_codes.h"

namespace orvane::scan {

namespace {

// Target statuses besides GOOD and CHECK CONDITION that a read may end with.
constexpr std::uint8_t kStatusBusy = 0x08;
constexpr std::uint8_t kStatusReservationConflict = 0x18;
constexpr std::uint8_t kSenseRecoveredError = 0x1;
constexpr std::uint8_t kAscReset = 0x29;  // power on, reset, or bus device reset occurred

// What CHECK CONDITION with this sense makes of a read.
ReadAnswer FromSense(const ReadSense& sense) {
  ReadAnswer answer{ReadAnswer::Kind::Failed, sense};
  // Sense data that says nothing: the host lost it.
  if (sense == ReadSense{}) answer.kind = ReadAnswer::Kind::HostError;
  // RECOVERED ERROR: the data came.
  if (sense.key == kSenseRecoveredError) answer.kind = ReadAnswer::Kind::Read;
  // NOT READY, medium not present; UNIT ATTENTION: not this disc any more.
  if ((sense.key == scsi::kSenseNotReady && sense.asc == scsi::kAscNoMedium) || sense.key == scsi::kSenseUnitAttention)
    answer.kind = ReadAnswer::Kind::DiscGone;
  // UNIT ATTENTION, ASC 29h: the drive or its bus was reset (as the host
  // does after a command it timed out); the same disc, asked again.
  if (sense.key == scsi::kSenseUnitAttention && sense.asc == kAscReset) answer.kind = ReadAnswer::Kind::HostError;
  // The command itself refused: no sector's doing.
  if (sense.key == scsi::kSenseIllegalRequest && (sense.asc == 0x20 || sense.asc == 0x24 || sense.asc == 0x25))
    answer.kind = ReadAnswer::Kind::CommandRefused;
  return answer;
}

}  // namespace

std::optional<std::uint32_t> AdapterMaxTransfer(scsi::Wnaspi32& aspi, int hostAdapter) {
  scsi::SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = scsi::SC_HA_INQUIRY;
  inquiry.SRB_HaId = static_cast<std::uint8_t>(RangeChecked(hostAdapter, 0, 255));
  scsi::SendAndWait(aspi, inquiry);
  if (inquiry.SRB_Status != scsi::SS_COMP) return std::nullopt;
  const std::uint8_t* u = inquiry.HA_Unique;
  const std::uint32_t most = static_cast<std::uint32_t>(u[4]) | static_cast<std::uint32_t>(u[5]) << 8 |
                             static_cast<std::uint32_t>(u[6]) << 16 | static_cast<std::uint32_t>(u[7]) << 24;
  if (most == 0) return std::nullopt;
  return most;
}

std::uint32_t ScanTransfer(std::optional<std::uint32_t> adapterMax) {
  const std::uint32_t most = std::min(kMaxScanTransfer, adapterMax.value_or(kMaxScanTransfer));
  return most / kSectorBytes * kSectorBytes;
}

std::array<std::uint8_t, 10> Read10Cdb(std::uint32_t lba, std::uint16_t sectors) {
  return {0x28,
          0x00,
          static_cast<std::uint8_t>(lba >> 24),
          static_cast<std::uint8_t>(lba >> 16),
          static_cast<std::uint8_t>(lba >> 8),
          static_cast<std::uint8_t>(lba),
          0x00,
          static_cast<std::uint8_t>(sectors >> 8),
          static_cast<std::uint8_t>(sectors),
          0x00};
}

ManagerSectorSource::ManagerSectorSource(scsi::Wnaspi32& aspi, int hostAdapter, int targetId,
                                         std::uint32_t transfer)
    : aspi_(aspi),
      hostAdapter_(static_cast<std::uint8_t>(RangeChecked(hostAdapter, 0, 255))),
      targetId_(static_cast<std::uint8_t>(RangeChecked(targetId, 0, 255))),
      transfer_(std::clamp(transfer / kSectorBytes * kSectorBytes, kSectorBytes, kMaxScanTransfer)),
      block_(std::make_unique<scsi::SRB_ExecSCSICmd>()),
      buffer_(std::make_unique<std::uint8_t[]>(transfer_)) {}

ReadAnswer ManagerSectorSource::Read(std::uint32_t lba, std::uint32_t count) {
  count = std::clamp<std::uint32_t>(count, 1, MaxSectors());
  const auto cdb = Read10Cdb(lba, static_cast<std::uint16_t>(count));
  return Send(cdb, count * kSectorBytes);
}

ReadAnswer ManagerSectorSource::ReadCd(std::uint32_t lba, std::uint32_t count, CdSectorType type, bool c2) {
  const std::uint32_t most = MaxCdSectors(c2);
  if (most == 0) return {ReadAnswer::Kind::CommandRefused, {0x05, 0x20, 0x00}};
  count = std::clamp<std::uint32_t>(count, 1, most);
  const std::uint32_t bytes = count * (kCdSectorBytes + (c2 ? kC2PointerBytes : 0));
  // What the drive does not send reads as no C2 error.
  if (c2) std::memset(buffer_.get(), 0, bytes);
  ReadAnswer answer = Send(ReadCdCdb(lba, count, type, c2), bytes);
  if (c2 && answer.kind == ReadAnswer::Kind::Read) CountC2(buffer_.get(), count, answer);
  return answer;
}

ReadAnswer ManagerSectorSource::Send(std::span<const std::uint8_t> cdb, std::uint32_t bytes) {
  scsi::SRB_ExecSCSICmd& b = *block_;
  scsi::PrepareDataIn(b, hostAdapter_, targetId_, cdb, static_cast<std::uint8_t>(cdb.size()), buffer_.get(), bytes);
  scsi::SendAndWait(aspi_, b);
  return ClassifyRead(b);
}

std::array<std::uint8_t, 12> ReadCdCdb(std::uint32_t lba, std::uint32_t sectors, CdSectorType type, bool c2) {
  return {0xBE,
          static_cast<std::uint8_t>(type == CdSectorType::Audio ? 1 << 2 : 0),
          static_cast<std::uint8_t>(lba >> 24),
          static_cast<std::uint8_t>(lba >> 16),
          static_cast<std::uint8_t>(lba >> 8),
          static_cast<std::uint8_t>(lba),
          static_cast<std::uint8_t>(sectors >> 16),
          static_cast<std::uint8_t>(sectors >> 8),
          static_cast<std::uint8_t>(sectors),
          static_cast<std::uint8_t>(c2 ? 0x12 : 0x10),
          0x00,
          0x00};
}

void CountC2(const std::uint8_t* data, std::uint32_t sectors, ReadAnswer& answer) {
  for (std::uint32_t i = 0; i < sectors; ++i) {
    const std::uint8_t* pointers = data + std::size_t{i} * (kCdSectorBytes + kC2PointerBytes) + kCdSectorBytes;
    unsigned bits = 0;
    for (std::uint32_t k = 0; k < kC2PointerBytes; ++k) bits += static_cast<unsigned>(std::popcount(pointers[k]));
    answer.c2Bits += bits;
    answer.c2Sectors += bits > 0 ? 1 : 0;
  }
}

ReadAnswer ClassifyRead(const scsi::SRB_ExecSCSICmd& b) {
  switch (b.SRB_Status) {
    case scsi::SS_COMP: return {};
    case scsi::SS_INVALID_HA:
    case scsi::SS_NO_DEVICE: return {ReadAnswer::Kind::DriveGone, {}};
    case scsi::SS_ERR: break;
    // The managers end a command that ran out of time on the drive as
    // aborted, with the host adapter status that says so: it failed on the
    // sector.
    case scsi::SS_ABORTED:
      if (b.SRB_HaStat == scsi::HASTAT_COMMAND_TIMEOUT) return {ReadAnswer::Kind::Failed, {}};
      return {ReadAnswer::Kind::HostError, {}};
    default: return {ReadAnswer::Kind::HostError, {}};  // a status no manager should give
  }
  const std::uint8_t target = b.SRB_TargStat & scsi::kStatusMask;
  if (target == scsi::STATUS_CHKCOND) return FromSense(FailureSense(b));
  if (target == kStatusBusy || target == kStatusReservationConflict) return {ReadAnswer::Kind::DriveBusy, {}};
  switch (b.SRB_HaStat) {
    // The command ran out of time on the drive: it failed on the sector.
    case scsi::HASTAT_COMMAND_TIMEOUT: return {ReadAnswer::Kind::Failed, {}};
    case scsi::HASTAT_SEL_TO: return {ReadAnswer::Kind::DriveLost, {}};
    // Never taken up: another program holds the drive.
    case scsi::HASTAT_TIMEOUT: return {ReadAnswer::Kind::DriveBusy, {}};
    case scsi::HASTAT_OK: break;
    default: return {ReadAnswer::Kind::HostError, {}};
  }
  // No status and no sense: the command never reached the drive.
  return {target == 0 ? ReadAnswer::Kind::DriveLost : ReadAnswer::Kind::HostError, {}};
}

}  // namespace orvane::scan
