// Device discovery over an arbitrary bus: the manager's status, any number
// of host adapters up to 16 (refused or answering, with any identifier bytes
// and SCSI id), devices at any target and LUN, and any INQUIRY answer: data
// of any length, sense, error or abort.
//
// Input: manager status, adapter count; per adapter a flags byte (bit 0:
// refused), the SCSI id, 16 identifier bytes and a device count; per device
// its target, LUN and INQUIRY reply (kind, length, bytes).
//
// Invariants:
//  - the status log is exactly the listing the bus calls for, line by line:
//    the adapter lines with the identifier bytes up to the first NUL, the two
//    lines of each device that answers INQUIRY, "  Inquiry failed..??" for
//    one that does not, an empty line after each answering adapter;
//  - only targets 0 to 7 at LUN 0 are probed, on adapters below the count;
//  - INQUIRY reads nothing past its 36 bytes (poisoned), and a short answer
//    reads as the same answer filled out with zeros;
//  - CdromDrives holds exactly the devices of type 5, in adapter and target
//    order, with names of at most 30 characters and no NUL;
//  - each drop-down entry reads back as its own host adapter and target;
//  - request memory is released on every path (LeakSanitizer).
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "scsi/discovery.h"
#include "app/handlers.h"

namespace {

using namespace orvane;
using fuzz::Violated;

std::string Text(const std::uint8_t* field, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < width && field[i] != 0; ++i) out += static_cast<char>(field[i]);
  return out;
}

// The listing the bus calls for, and its CD-ROM drives.
void Expected(const scsi::BusDescription& bus, std::vector<std::string>& lines, scsi::CdromDrives& drives) {
  if (bus.manager_status != scsi::SS_COMP) {
    lines.push_back("SCSI-Manager not available (perhaps not installed?)");
    return;
  }
  for (std::size_t a = 0; a < bus.adapters.size(); ++a) {
    const scsi::SimAdapter& adapter = bus.adapters[a];
    if (adapter.invalid) {
      lines.push_back(fmt::format("ASPI Error at Hostadapter {}", a));
      continue;
    }
    lines.push_back("Hostadapter " + Text(adapter.identifier.data(), 16) +
                    fmt::format(" AspiNum: {}, SCSI-ID: {}", a, adapter.scsi_id));
    for (int t = 0; t <= 7; ++t) {
      const scsi::SimDevice* device = nullptr;
      for (const auto& d : adapter.devices)
        if (d.target == t && d.lun == 0) {
          device = &d;
          break;
        }
      if (!device) continue;
      if (device->inquiry.empty() || device->inquiry.First().kind != scsi::Reply::Kind::Data) {
        lines.push_back("  Inquiry failed..??");
        continue;
      }
      std::vector<std::uint8_t> answer = device->inquiry.First().bytes;
      answer.resize(36, 0);  // what the drive did not send reads as zero; more is not taken
      const int type = answer[0] & 0x1F;
      const std::string name = Text(&answer[8], 8) + " " + Text(&answer[16], 16) + " " + Text(&answer[32], 4);
      lines.push_back(fmt::format("   Device ID {} , Typ {}=", t, type) + std::string(scsi::DeviceTypeName(type)));
      lines.push_back("   Devicename: " + name);
      if (type == 5)
        drives.push_back({static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(t), 0, 5, name});
    }
    lines.push_back("");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader in(data, size);
  scsi::BusDescription bus;
  bus.manager_status = in.Byte();
  const int adapters = in.Byte() % 17;
  for (int a = 0; a < adapters; ++a) {
    scsi::SimAdapter adapter;
    adapter.invalid = (in.Byte() & 1) != 0;
    adapter.scsi_id = in.Byte();
    for (auto& b : adapter.identifier) b = in.Byte();
    const int devices = in.Byte() % 11;
    for (int d = 0; d < devices; ++d) {
      scsi::SimDevice device;
      device.target = in.Byte() % 12;
      const std::uint8_t lun = in.Byte();
      device.lun = lun < 0xC0 ? 0 : lun & 7;
      device.inquiry = in.Reply();
      // One device to an address, as on a real bus (and in a bus file).
      const bool taken = std::any_of(adapter.devices.begin(), adapter.devices.end(), [&](const auto& other) {
        return other.target == device.target && other.lun == device.lun;
      });
      if (!taken) adapter.devices.push_back(std::move(device));
    }
    bus.adapters.push_back(std::move(adapter));
  }

  std::vector<std::string> expectedLines;
  scsi::CdromDrives expectedDrives;
  Expected(bus, expectedLines, expectedDrives);

  scsi::SimulatedManager sim(bus);
  fuzz::PoisoningManager aspi(sim);
  VectorLines lines;
  scsi::CdromDrives drives = {scsi::DiskDevices{9, 9, 9, 9, "left from before"}};
  scsi::ScanScsiBus(aspi, lines, drives);

  if (lines.lines != expectedLines) {
    std::string detail;
    for (std::size_t i = 0; i < std::max(lines.lines.size(), expectedLines.size()); ++i)
      detail += fmt::format("\n  {:3}: \"{}\" / \"{}\"", i, i < lines.lines.size() ? lines.lines[i] : "-",
                            i < expectedLines.size() ? expectedLines[i] : "-");
    Violated("status log (got / expected)", detail);
  }
  if (drives.size() != expectedDrives.size()) Violated("CdromDrives has other drives");
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const auto& d = drives[i];
    const auto& e = expectedDrives[i];
    if (d.HostAdapter != e.HostAdapter || d.TargetId != e.TargetId || d.Lun != 0 || d.DeviceType != 5 ||
        d.DeviceName != e.DeviceName)
      Violated("CdromDrives record", fmt::format("{}:{}", d.HostAdapter, d.TargetId));
    if (d.DeviceName.size() > 30 || d.DeviceName.find('\0') != std::string::npos) Violated("device name");
    const std::string place = fmt::format(" [{}:{}]  ", d.HostAdapter, d.TargetId);
    if (app::DriveEntry(d).compare(0, place.size(), place) != 0)
      Violated("drop-down entry does not show the drive's place", app::DriveEntry(d));
  }

  for (const auto& block : sim.Sent()) {
    const std::uint8_t ha = block[2];
    if (ha >= bus.adapters.size()) Violated("an adapter past the count was asked");
    if (block[0] == scsi::SC_GET_DEV_TYPE && (block[8] > 7 || block[9] != 0)) Violated("probed past target 7 or LUN 0");
    if (block[0] == scsi::SC_EXEC_SCSI_CMD) {
      scsi::SRB_ExecSCSICmd b;
      std::memcpy(&b, block.data(), sizeof b);
      if (b.SRB_Target > 7 || b.CDBByte[0] != 0x12 || b.CDBByte[4] != 36 || b.SRB_BufLen != 36 || b.SRB_CDBLen != 6)
        Violated("INQUIRY not as the standard asks");
    }
  }
  return 0;
}
