// The Windows pass-through layer over whatever the port driver answers: the
// raw IOCTL_SCSI_GET_INQUIRY_DATA answer of each drive (bus table, chains of
// entries by offset, lengths), each drive's place, refusals, and the outcome
// of every pass-through command (error, status byte, sense bytes and their
// count, data).
//
// Input: a drive count (up to 4, letters D: on); per drive a flags byte
// (bit 0: not a CD-ROM drive, bit 1: the open is refused, bit 2: the place is
// not told, bit 3: the port keeps no list, bit 4: access denied rather than
// another error), port, path, target and LUN, a 2-byte big-endian length and
// that many bytes of the raw inquiry-data answer. Then, in the order the
// commands are sent, one pass-through outcome per command that reaches a
// drive: a byte choosing the error (0 to 3: none, STATUS_IO_TIMEOUT,
// ERROR_TIMEOUT, another), the status byte, the count of sense bytes the
// port says it wrote (any), 32 sense bytes, a data length and that many data
// bytes. The commands: a bus scan, then for adapters 0 to 16 and targets 0
// to 7 at LUN 0 and 1, GET DEVICE TYPE, then INQUIRY or READ CAPACITY (a
// byte) with an allocation length, a buffer length and a sense length (a
// byte each). Past the input's end every byte reads as 0.
//
// Invariants:
//  - each raw answer is read as a plain reading of its layout reads it (in
//    64-bit arithmetic, the chain cut where an entry's header would not fit
//    or after the bus's count of entries), and not a byte outside it is
//    touched (the answer lies in a buffer of its own size);
//  - the adapters are the (port, path) pairs the drives name, ascending, each
//    once; SS_COMP and their count, up to 255, from GetASPI32SupportInfo;
//  - no command writes outside its data buffer (of its own size) or past
//    SRB_SenseLen in SenseArea; data only with SS_COMP, sense only with
//    CHECK CONDITION; a command that completes carries exactly the drive's
//    data, zero-filled, or for a device without a letter the port's INQUIRY
//    bytes up to the allocation length;
//  - every pass-through asks what the block asks, with room for sense; every
//    handle opened is closed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/lines.h"
#include "fuzz_support.h"
#include "scsi/discovery.h"
#include "scsi/windows/spti_manager.h"

namespace {

using namespace orvane;
using fuzz::Violated;

std::uint64_t Read32(const std::uint8_t* p) {
  return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 24;
}

// The answer as its layout reads, every offset and length checked in 64 bits.
std::vector<scsi::SptiBus> PlainReading(const std::vector<std::uint8_t>& answer) {
  std::vector<scsi::SptiBus> buses;
  const std::uint64_t size = answer.size();
  if (size == 0) return buses;
  for (std::uint64_t i = 0; i < answer[0]; ++i) {
    const std::uint64_t at = scsi::kBusInfoBusDataOffset + i * scsi::kBusDataSize;
    if (at + scsi::kBusDataSize > size) break;
    scsi::SptiBus bus;
    bus.path = static_cast<std::uint8_t>(i);
    bus.initiatorId = answer[at + 1];
    std::uint64_t offset = Read32(&answer[at + scsi::kBusDataInquiryOffset]);
    for (unsigned n = 0; n < answer[at] && offset != 0; ++n) {
      if (offset + scsi::kInquiryDataBytesOffset > size) break;
      const std::uint64_t bytes = offset + scsi::kInquiryDataBytesOffset;
      const std::uint64_t end = std::min(bytes + Read32(&answer[offset + scsi::kInquiryDataLengthOffset]), size);
      bus.path = answer[offset];
      bus.devices.push_back({answer[offset + 1], answer[offset + 2], answer[offset + 3] != 0,
                             std::vector<std::uint8_t>(answer.begin() + static_cast<std::ptrdiff_t>(bytes),
                                                       answer.begin() + static_cast<std::ptrdiff_t>(end))});
      offset = Read32(&answer[offset + scsi::kInquiryDataNextOffset]);
    }
    buses.push_back(std::move(bus));
  }
  return buses;
}

bool Same(const std::vector<scsi::SptiBus>& a, const std::vector<scsi::SptiBus>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].path != b[i].path || a[i].initiatorId != b[i].initiatorId || a[i].devices.size() != b[i].devices.size())
      return false;
    for (std::size_t d = 0; d < a[i].devices.size(); ++d) {
      const auto &x = a[i].devices[d], &y = b[i].devices[d];
      if (x.target != y.target || x.lun != y.lun || x.claimed != y.claimed || x.inquiry != y.inquiry) return false;
    }
  }
  return true;
}

struct Drive {
  bool cdrom = true;
  std::uint32_t openError = 0;
  bool placed = true;
  bool listed = true;
  scsi::SptiAddress address;
  std::vector<scsi::SptiBus> buses;
};

// What the port answers to one pass-through.
struct Outcome {
  std::uint32_t error = 0;
  std::uint8_t status = 0;
  std::uint8_t senseWritten = 0;
  std::array<std::uint8_t, 32> sense{};
  std::vector<std::uint8_t> data;
};

class FuzzSystem final : public scsi::SptiSystem {
 public:
  FuzzSystem(std::map<char, Drive> drives, fuzz::ByteReader& in) : drives_(std::move(drives)), in_(in) {}

  std::uint32_t LogicalDrives() override {
    std::uint32_t mask = 0;
    for (const auto& entry : drives_) mask |= 1u << (entry.first - 'A');
    return mask;
  }
  bool IsCdrom(char letter) override { return drives_.at(letter).cdrom; }
  std::uint32_t Open(const std::string& path, scsi::SptiHandle& handle) override {
    if (path.size() != 6 || path.compare(0, 4, "\\\\.\\") != 0 || path[5] != ':') Violated("opened", path);
    const Drive& d = drives_.at(path[4]);
    if (d.openError != 0) return d.openError;
    ++open_;
    handle = static_cast<scsi::SptiHandle>(path[4]);
    return 0;
  }
  std::uint32_t GetAddress(scsi::SptiHandle handle, scsi::SptiAddress& address) override {
    const Drive& d = drives_.at(static_cast<char>(handle));
    if (!d.placed) return 1;
    address = d.address;
    return 0;
  }
  std::uint32_t GetInquiryData(scsi::SptiHandle handle, std::vector<scsi::SptiBus>& buses) override {
    const Drive& d = drives_.at(static_cast<char>(handle));
    if (!d.listed) return 1;
    buses = d.buses;
    return 0;
  }
  std::uint32_t PassThrough(scsi::SptiHandle, scsi::SptiPassThrough& r) override {
    if (r.cdbLength == 0 || r.cdbLength > r.cdb.size() || (r.data == nullptr) != (r.dataLength == 0) ||
        r.senseLength < scsi::SENSE_LEN || r.senseLength > r.sense.size() || r.timeoutSeconds == 0)
      Violated("pass-through request");
    Outcome o;
    static constexpr std::uint32_t kErrors[] = {0, scsi::kSptiErrorSemTimeout, scsi::kSptiErrorTimeout, 1117};
    o.error = kErrors[in_.Byte() % 4];
    o.status = in_.Byte();
    o.senseWritten = in_.Byte();
    for (auto& b : o.sense) b = in_.Byte();
    o.data = in_.Bytes(in_.Byte());
    // The port fills no more than the buffer it was given.
    std::copy_n(o.data.begin(), std::min<std::size_t>(o.data.size(), r.dataLength), r.data);
    r.dataLength = static_cast<std::uint32_t>(std::min<std::size_t>(o.data.size(), r.dataLength));
    r.scsiStatus = o.status;
    r.sense = o.sense;
    r.senseLength = o.senseWritten;
    last_ = o;
    return o.error;
  }
  // The adapter's transfer limit: refused, or any value at all (0, less
  // than a sector, more than the scan ever asks).
  std::uint32_t MaxTransfer(scsi::SptiHandle, std::uint32_t& bytes) override {
    if (in_.Byte() % 2 == 0) return 1;  // ERROR_INVALID_FUNCTION
    bytes = 0;
    for (int i = 0; i < 4; ++i) bytes = bytes << 8 | in_.Byte();
    return 0;
  }
  void Close(scsi::SptiHandle) override { --open_; }

  int open_ = 0;
  Outcome last_;

 private:
  std::map<char, Drive> drives_;
  fuzz::ByteReader& in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader in(data, size);
  std::map<char, Drive> drives;
  const int count = in.Byte() % 5;
  for (int i = 0; i < count; ++i) {
    Drive d;
    const std::uint8_t flags = in.Byte();
    d.cdrom = (flags & 1) == 0;
    if (flags & 2) d.openError = (flags & 16) ? scsi::kSptiErrorAccessDenied : 32;
    d.placed = (flags & 4) == 0;
    d.listed = (flags & 8) == 0;
    d.address = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
    const std::size_t length = std::size_t{in.Byte()} << 8 | in.Byte();
    const std::vector<std::uint8_t> answer = in.Bytes(length);
    // A buffer of the answer's own size, as the driver's byte count gives it.
    d.buses = scsi::ParseAdapterBusInfo(answer.empty() ? nullptr : answer.data(), answer.size());
    if (!Same(d.buses, PlainReading(answer))) Violated("the inquiry-data answer read otherwise than its layout");
    drives[static_cast<char>('D' + i)] = std::move(d);
  }

  // The adapters the drives name.
  std::vector<std::pair<int, int>> expected;
  for (const auto& [letter, d] : drives) {
    if (!d.cdrom || d.openError != 0 || !d.placed) continue;
    expected.emplace_back(d.address.port, d.address.path);
    if (d.listed)
      for (const auto& bus : d.buses) expected.emplace_back(d.address.port, bus.path);
  }
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

  FuzzSystem system(drives, in);
  scsi::SptiManager manager(system);
  const std::uint32_t support = manager.GetASPI32SupportInfo();
  if (support != (std::uint32_t{scsi::SS_COMP} << 8 | std::min<std::size_t>(expected.size(), 255)))
    Violated("GetASPI32SupportInfo");
  std::vector<std::pair<int, int>> adapters;
  for (const auto& a : manager.Adapters()) adapters.emplace_back(a.port, a.path);
  if (adapters != expected) Violated("adapters are not the places the drives name");

  VectorLines lines;
  scsi::CdromDrives found;
  scsi::ScanScsiBus(manager, lines, found);

  // Adapter numbers 0 to 16: the number past the last one among them.
  for (std::size_t ha = 0; ha <= std::min<std::size_t>(adapters.size(), 16); ++ha) {
    for (std::uint8_t target = 0; target < 8; ++target) {
      for (std::uint8_t lun = 0; lun < 2; ++lun) {
        scsi::SRB_GDEVBlock dev{};
        dev.SRB_Cmd = scsi::SC_GET_DEV_TYPE;
        dev.SRB_HaId = static_cast<std::uint8_t>(ha);
        dev.SRB_Target = target;
        dev.SRB_Lun = lun;
        manager.SendASPI32Command(&dev);

        const bool inquiry = (in.Byte() & 1) == 0;
        const std::uint8_t allocation = in.Byte();
        const std::size_t bufLen = in.Byte();
        scsi::SRB_ExecSCSICmd b{};
        b.SRB_Cmd = scsi::SC_EXEC_SCSI_CMD;
        b.SRB_HaId = static_cast<std::uint8_t>(ha);
        b.SRB_Flags = scsi::SRB_DIR_IN;
        b.SRB_Target = target;
        b.SRB_Lun = lun;
        b.SRB_SenseLen = static_cast<std::uint8_t>(in.Byte() % (sizeof b.SenseArea + 3));
        std::memset(b.SenseArea, 0xEE, sizeof b.SenseArea);
        // A buffer of exactly the length given: a byte written past it is reported.
        std::vector<std::uint8_t> buffer(bufLen, 0xEE);
        b.SRB_BufLen = static_cast<std::uint32_t>(bufLen);
        b.SRB_BufPointer = buffer.data();
        if (inquiry) {
          b.SRB_CDBLen = 6;
          b.CDBByte[0] = 0x12;
          b.CDBByte[4] = allocation;
        } else {
          b.SRB_CDBLen = 10;
          b.CDBByte[0] = 0x25;
        }
        system.last_ = {};
        system.last_.error = 0xFFFFFFFF;  // no pass-through
        const std::uint32_t status = manager.SendASPI32Command(&b);
        if (status != b.SRB_Status) Violated("returned status differs from the block's");
        if (system.open_ != 0) Violated("a handle left open");

        const std::size_t senseRoom = std::min<std::size_t>(b.SRB_SenseLen, sizeof b.SenseArea);
        for (std::size_t i = senseRoom; i < sizeof b.SenseArea; ++i)
          if (b.SenseArea[i] != 0xEE) Violated("sense written past SRB_SenseLen");
        const Outcome& o = system.last_;
        const bool checkCondition = o.error == 0 && (o.status & 0x3E) == 0x02;
        if (!checkCondition)
          for (std::size_t i = 0; i < senseRoom; ++i)
            if (b.SenseArea[i] != 0xEE) Violated("sense without CHECK CONDITION");

        if (status == scsi::SS_COMP) {
          std::vector<std::uint8_t> want(bufLen, 0);
          if (o.error == 0) {
            if ((o.status & 0x3E) != 0) Violated("SS_COMP without GOOD");
            std::copy_n(o.data.begin(), std::min(o.data.size(), bufLen), want.begin());
          } else if (o.error != 0xFFFFFFFF || !inquiry) {
            Violated("SS_COMP for a failed call, or from the port for more than INQUIRY");
          }
          if (o.error == 0 && buffer != want) Violated("data differs from the drive's, zero-filled");
          if (o.error == 0xFFFFFFFF)  // the port's INQUIRY bytes, for a device without a letter
            for (std::size_t i = allocation; i < bufLen; ++i)
              if (buffer[i] != 0) Violated("INQUIRY from the port past the allocation length");
        } else if (std::any_of(buffer.begin(), buffer.end(), [](std::uint8_t v) { return v != 0xEE; })) {
          Violated("data written for a command that did not complete");
        }
      }
    }
  }
  return 0;
}
