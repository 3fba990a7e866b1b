#include "scan/read_path.h"

#include <algorithm>
#include <cstring>

#include "common/range_error.h"
#include "scsi/aspi.h"
#include "scsi/scsi_codes.h"

namespace orvane::scan {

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
  scsi::SRB_ExecSCSICmd& b = *block_;
  std::memset(&b, 0, sizeof b);
  b.SRB_Cmd = scsi::SC_EXEC_SCSI_CMD;
  b.SRB_Flags = scsi::SRB_DIR_IN;
  b.SRB_HaId = hostAdapter_;
  b.SRB_Target = targetId_;
  b.SRB_BufLen = count * kSectorBytes;
  b.SRB_BufPointer = buffer_.get();
  b.SRB_SenseLen = scsi::SENSE_LEN;
  const auto cdb = Read10Cdb(lba, static_cast<std::uint16_t>(count));
  b.SRB_CDBLen = static_cast<std::uint8_t>(cdb.size());
  std::copy(cdb.begin(), cdb.end(), b.CDBByte);

  scsi::SendAndWait(aspi_, b);
  ReadAnswer answer;
  switch (b.SRB_Status) {
    case scsi::SS_COMP: return answer;
    case scsi::SS_INVALID_HA:
    case scsi::SS_NO_DEVICE: answer.kind = ReadAnswer::Kind::DriveGone; return answer;
    default: break;
  }
  answer.kind = ReadAnswer::Kind::Failed;
  answer.sense = FailureSense(b);
  // NOT READY, medium not present; UNIT ATTENTION: not this disc any more.
  if ((answer.sense.key == scsi::kSenseNotReady && answer.sense.asc == scsi::kAscNoMedium) ||
      answer.sense.key == scsi::kSenseUnitAttention)
    answer.kind = ReadAnswer::Kind::DiscGone;
  // The command itself refused: no sector's doing.
  if (answer.sense.key == scsi::kSenseIllegalRequest &&
      (answer.sense.asc == 0x20 || answer.sense.asc == 0x24 || answer.sense.asc == 0x25))
    answer.kind = ReadAnswer::Kind::CommandRefused;
  return answer;
}

}  // namespace orvane::scan
