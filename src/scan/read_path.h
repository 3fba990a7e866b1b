// The scan's own way to the drive. The disc steps' requests carry at most
// 1001 bytes; a block of 32 sectors is 64 KiB, so READ(10) goes through the
// same manager with a request block and a data buffer of its own, sized once
// for the whole scan to what the adapter carries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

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

// The bytes READ CD returns of one sector at most: 2352, and its 294 bytes
// of C2 error pointers when asked.
inline constexpr std::uint32_t kCdSectorBytes = 2352;
inline constexpr std::uint32_t kC2PointerBytes = 294;

// READ CD: BE TT LBA LBA LBA LBA NN NN NN FF 00 00, TT the expected sector
// type in bits 4-2 (1 CD-DA, 0 any), FF 10h (user data) or 12h (user data
// and C2 error pointers).
std::array<std::uint8_t, 12> ReadCdCdb(std::uint32_t lba, std::uint32_t sectors, CdSectorType type, bool c2);

// The C2 pointers of `sectors` sectors of 2352 + 294 bytes each in `data`:
// the sectors with any bit set and the bits.
void CountC2(const std::uint8_t* data, std::uint32_t sectors, ReadAnswer& answer);

// Reads sectors of one drive through the manager: one request block and one
// buffer of `transfer` bytes, used for every read of the scan.
class ManagerSectorSource final : public SectorSource {
 public:
  ManagerSectorSource(scsi::Wnaspi32& aspi, int hostAdapter, int targetId, std::uint32_t transfer);
  std::uint32_t MaxSectors() const override { return transfer_ / kSectorBytes; }
  ReadAnswer Read(std::uint32_t lba, std::uint32_t count) override;
  std::uint32_t MaxCdSectors(bool c2) const override { return transfer_ / (kCdSectorBytes + (c2 ? kC2PointerBytes : 0)); }
  ReadAnswer ReadCd(std::uint32_t lba, std::uint32_t count, CdSectorType type, bool c2) override;

 private:
  scsi::Wnaspi32& aspi_;
  std::uint8_t hostAdapter_;
  std::uint8_t targetId_;
  std::uint32_t transfer_;
  std::unique_ptr<scsi::SRB_ExecSCSICmd> block_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  // Sends the CDB with a transfer of `bytes` and tells what came of it.
  ReadAnswer Send(std::span<const std::uint8_t> cdb, std::uint32_t bytes);
};

}  // namespace orvane::scan
