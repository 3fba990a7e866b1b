// What drives answer to GET CONFIGURATION (request type 0) and to MODE
// SENSE(10) of page 2Ah. Where a fixture is some drive's own answer, its
// comment says where the bytes come from; the others are laid out by hand
// from the MMC-6 feature and mode page tables, to show one rule each.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace orvane::testing {

using DriveBytes = std::vector<std::uint8_t>;

// One feature descriptor: code, byte 2 (version << 2 | persistent << 1 |
// current), then the bytes after the 4-byte header.
inline DriveBytes Descriptor(unsigned code, std::uint8_t flags, const DriveBytes& body) {
  DriveBytes d{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), flags,
               static_cast<std::uint8_t>(body.size())};
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

inline DriveBytes Text(std::string_view text) { return DriveBytes(text.begin(), text.end()); }

// The profile list feature (0000h) of the given profile numbers; `current`
// marks those whose current bit is set.
inline DriveBytes ProfileList(std::initializer_list<unsigned> profiles, std::initializer_list<unsigned> current = {}) {
  DriveBytes body;
  for (unsigned p : profiles) {
    bool isCurrent = false;
    for (unsigned c : current) isCurrent = isCurrent || c == p;
    body.insert(body.end(), {static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p),
                             static_cast<std::uint8_t>(isCurrent ? 1 : 0), 0});
  }
  return Descriptor(0x0000, 0x03, body);
}

// A GET CONFIGURATION answer: the header (data length counting every
// descriptor given, current profile) and the descriptors, cut to `cut`
// bytes as an allocation length cuts the transfer.
inline DriveBytes FeatureAnswer(unsigned currentProfile, const std::vector<DriveBytes>& descriptors,
                                std::size_t cut = 1000) {
  DriveBytes a(8, 0);
  for (const auto& d : descriptors) a.insert(a.end(), d.begin(), d.end());
  const std::uint32_t length = static_cast<std::uint32_t>(a.size() - 4);
  a[0] = static_cast<std::uint8_t>(length >> 24);
  a[1] = static_cast<std::uint8_t>(length >> 16);
  a[2] = static_cast<std::uint8_t>(length >> 8);
  a[3] = static_cast<std::uint8_t>(length);
  a[6] = static_cast<std::uint8_t>(currentProfile >> 8);
  a[7] = static_cast<std::uint8_t>(currentProfile);
  if (a.size() > cut) a.resize(cut);
  return a;
}

// QEMU's SCSI CD drive (scsi-cd), hw/scsi/scsi-disk.c,
// scsi_get_configuration(): 40 bytes whatever the request type and starting
// feature: data length 36, the current profile (DVD-ROM for a disc larger
// than a CD, CD-ROM for a CD, 0 without a disc), the profile list (DVD-ROM,
// CD-ROM, the current one marked), the core feature (version 2, interface 1
// SCSI, DBE) and the removable medium feature (version 2, byte 4 39h: tray,
// eject, lock).
inline DriveBytes QemuScsiCdFeatures(unsigned currentProfile) {
  return {0x00, 0x00, 0x00, 0x24, 0x00, 0x00, static_cast<std::uint8_t>(currentProfile >> 8),
          static_cast<std::uint8_t>(currentProfile),
          0x00, 0x00, 0x03, 0x08, 0x00, 0x10, currentProfile == 0x10 ? std::uint8_t{1} : std::uint8_t{0}, 0x00,
          0x00, 0x08, currentProfile == 0x08 ? std::uint8_t{1} : std::uint8_t{0}, 0x00,
          0x00, 0x01, 0x0B, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
          0x00, 0x03, 0x0B, 0x04, 0x39, 0x00, 0x00, 0x00};
}

// QEMU's ATAPI CD drive (ide-cd), hw/ide/atapi.c, cmd_get_configuration():
// the profile list only (20 bytes: data length 16, DVD-ROM and CD-ROM, the
// current one marked); a starting feature other than 0 is refused with
// ILLEGAL REQUEST, INVALID FIELD IN CDB.
inline DriveBytes QemuAtapiFeatures(unsigned currentProfile) {
  return {0x00, 0x00, 0x00, 0x10, 0x00, 0x00, static_cast<std::uint8_t>(currentProfile >> 8),
          static_cast<std::uint8_t>(currentProfile),
          0x00, 0x00, 0x03, 0x08, 0x00, 0x10, currentProfile == 0x10 ? std::uint8_t{1} : std::uint8_t{0}, 0x00,
          0x00, 0x08, currentProfile == 0x08 ? std::uint8_t{1} : std::uint8_t{0}, 0x00};
}

// QEMU's SCSI CD drive, hw/scsi/scsi-disk.c, scsi_disk_emulate_mode_sense()
// and mode_sense_page(MODE_PAGE_CAPABILITIES): the 8-byte header of MODE
// SENSE(10) (mode data length 28, no block descriptor: MMC drives have none)
// and page 2Ah in its short 14h form: 50x (8800 kB/s) maximum read speed,
// 2 volume levels, a 2048 KB buffer, 16x (2816 kB/s) current speeds.
inline DriveBytes QemuScsiCdCapabilities() {
  return {0x00, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x2A, 0x14, 0x3B, 0x00, 0x7F, 0xFF, 0x2D, 0x00, 0x22, 0x60, 0x00, 0x02,
          0x08, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x0B, 0x00};
}

// QEMU's ATAPI CD drive, hw/ide/atapi.c, cmd_mode_sense() for
// MODE_PAGE_CAPABILITIES: 30 bytes, mode data length 28, medium type 70h,
// page 2Ah of length 14h: 4x (704 kB/s) read speed, 2 volume levels, a
// 512 KB buffer.
inline DriveBytes QemuAtapiCapabilities() {
  return {0x00, 0x1C, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x2A, 0x14, 0x3B, 0x00, 0x71, 0x60, 0x29, 0x00, 0x02, 0xC0, 0x00, 0x02,
          0x02, 0x00, 0x02, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

// An old CD-ROM drive's page 2Ah, shorter still: the Pioneer DR-UA124X as
// its SCSI-2 command set manual gives the page's default data (Appendix D,
// table D-2A, https://music.manualsonline.com/manuals/mfg/pioneer/cdrom_scsi2_command_set.html?p=187):
// page length 0Eh, maximum speed 706 kB/s, 256 volume levels, a 128 KB
// buffer, current speed 706 kB/s; behind a MODE SENSE(10) header without
// block descriptors. The capability bits are left 0 (byte 6 among them: a
// loading mechanism of 0, caddy or slot).
inline DriveBytes PioneerDrUa124xCapabilities() {
  return {0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x2A, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x02, 0xC2, 0x01, 0x00, 0x00, 0x80, 0x02, 0xC2};
}

}  // namespace orvane::testing
