// The scan's own way to the drive. The disc steps' requests carry at most
// 1001 bytes; a block of 32 sectors is 64 KiB, so READ(10) goes through the
// same manager with a request block and a data buffer of its own, sized once
// for the whole scan to what the adapter carries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "scan/scan.h"
#include "scsi/srb.h"
#include "scsi/wnaspi32.h"

namespace orvane::scan {

// The most one READ(10) of the scan moves: 32 sectors of 2048 bytes.
inline constexpr std::uint32_t kMaxScanTransfer = 64 * 1024;

// HA_Unique bytes 4-7 of an SC_HA_INQUIRY answer: the adapter's maximum
// transfer length in bytes (little-endian), as ASPI managers fill it in.
// nullopt when the adapter is not answered or leaves the field 0.
std::optional<std::uint32_t> AdapterMaxTransfer(scsi::Wnaspi32& aspi, int hostAdapter);

// The bytes one READ(10) of the scan may move: the smaller of 64 KiB and the
// adapter's maximum (64 KiB where it tells none), in whole sectors; 0 when
// the adapter cannot carry one sector.
std::uint32_t ScanTransfer(std::optional<std::uint32_t> adapterMax);

// READ(10): 28 00 LBA LBA LBA LBA 00 NN NN 00.
std::array<std::uint8_t, 10> Read10Cdb(std::uint32_t lba, std::uint16_t sectors);

// Reads sectors of one drive through the manager: one request block and one
// buffer of `transfer` bytes, used for every read of the scan.
class ManagerSectorSource final : public SectorSource {
 public:
  ManagerSectorSource(scsi::Wnaspi32& aspi, int hostAdapter, int targetId, std::uint32_t transfer);
  std::uint32_t MaxSectors() const override { return transfer_ / kSectorBytes; }
  ReadAnswer Read(std::uint32_t lba, std::uint32_t count) override;

 private:
  scsi::Wnaspi32& aspi_;
  std::uint8_t hostAdapter_;
  std::uint8_t targetId_;
  std::uint32_t transfer_;
  std::unique_ptr<scsi::SRB_ExecSCSICmd> block_;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace orvane::scan
