#include "scsi/discovery.h"

#include <fmt/format.h>

#include <array>
#include <memory>

#include "scsi/aspi.h"
#include "scsi/opcodes.h"
#include "scsi/srb.h"

namespace orvane::scsi {

namespace {

// INQUIRY standard data, as far as it is read here:
//   byte 0     bits 7-5 peripheral qualifier (ignored), bits 4-0 device type
//   bytes 8-15  vendor identification
//   bytes 16-31 product identification
//   bytes 32-35 product revision level
constexpr int kInquiryLength = 36;

// Copies a fixed-width text field byte by byte up to its first NUL or its
// end; nothing is trimmed or translated.
std::string FieldText(std::span<const std::uint8_t> field) {
  std::string text;
  for (std::uint8_t byte : field) {
    if (byte == 0) break;
    text += static_cast<char>(byte);
  }
  return text;
}

}  // namespace

std::string_view DeviceTypeName(std::uint16_t type) {
  return type < DeviceTypeNames.size() ? DeviceTypeNames[type] : std::string_view{};
}

bool InquireDevice(Wnaspi32& aspi, DiskDevices& device) {
  std::array<std::uint8_t, 6> cdb{};
  cdb[0] = INQUIRY;
  cdb[1] = static_cast<std::uint8_t>(device.Lun << 5);  // LUN in bits 7-5
  cdb[4] = kInquiryLength;                               // allocation length
  const ScsiRequest request =
      ExecScsiRequest(aspi, device.HostAdapter, device.TargetId, cdb, 6, kInquiryLength);
  if (!request.Succeeded()) return false;

  const auto answer = request.DataBuffer();
  device.DeviceType = answer[0] & 0x1F;
  device.DeviceName = FieldText(answer.subspan(8, 8)) + " " + FieldText(answer.subspan(16, 16)) +
                      " " + FieldText(answer.subspan(32, 4));
  return true;
}

bool ScanScsiBus(Wnaspi32& aspi, LineList& lines, CdromDrives& cdromDrives) {
  cdromDrives.clear();

  const std::uint32_t support = aspi.GetASPI32SupportInfo();
  if (((support >> 8) & 0xFF) != SS_COMP) {
    lines.Add(kManagerNotAvailableLine);
    return false;
  }
  const unsigned count = support & 0xFF;

  // Two blocks serve the whole scan. They are cleared once; the manager
  // writes SRB_Status before it returns for these two commands.
  auto adapter = std::make_unique<SRB_HAInquiry>();
  auto devType = std::make_unique<SRB_GDEVBlock>();
  ClearBuffer(adapter.get(), sizeof(SRB_HAInquiry));
  ClearBuffer(devType.get(), sizeof(SRB_GDEVBlock));

  for (unsigned a = 0; a < count; ++a) {
    adapter->SRB_Cmd = SC_HA_INQUIRY;
    adapter->SRB_HaId = static_cast<std::uint8_t>(a);
    adapter->SRB_Flags = 0;
    SendAndWait(aspi, *adapter);
    if (adapter->SRB_Status == SS_INVALID_HA) {
      lines.Add(fmt::format("ASPI Error at Hostadapter {}", a));
      continue;
    }
    // The identifier is device text: it is joined in as it stands, never
    // handed to a formatter.
    lines.Add("Hostadapter " + FieldText(adapter->HA_Identifier) +
              fmt::format(" AspiNum: {}, SCSI-ID: {}", a, adapter->HA_SCSI_ID));

    for (std::uint8_t t = 0; t <= 7; ++t) {
      devType->SRB_Cmd = SC_GET_DEV_TYPE;
      devType->SRB_HaId = static_cast<std::uint8_t>(a);
      devType->SRB_Flags = 0;
      devType->SRB_Target = t;
      devType->SRB_Lun = 0;
      SendAndWait(aspi, *devType);
      if (devType->SRB_Status != SS_COMP) continue;

      DiskDevices device;
      device.HostAdapter = static_cast<std::uint16_t>(a);
      device.TargetId = t;
      device.Lun = 0;
      if (!InquireDevice(aspi, device)) {
        lines.Add("  Inquiry failed..??");
        continue;
      }
      lines.Add(fmt::format("   Device ID {} , Typ {}=", t, device.DeviceType) +
                std::string(DeviceTypeName(device.DeviceType)));
      lines.Add("   Devicename: " + device.DeviceName);
      if (device.DeviceType == kCdromDeviceType) cdromDrives.push_back(std::move(device));
    }
    lines.Add("");
  }
  return true;
}

}  // namespace orvane::scsi
