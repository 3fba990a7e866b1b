// The read scan over arbitrary drives: any adapter transfer limit, READ
// CAPACITY and GET CONFIGURATION answers of any shape, a disc of up to 4096
// sectors with unreadable ranges whose sense is of any length, or READ(10)
// answers in sequence of any kind and length, --scan=all or not, and a stop
// after any number of reads.
//
// Input: mode byte, the adapter's maximum transfer (4 bytes), the stop
// (1 byte: after that many stop checks; 0 never), then per mode: the
// sectors (count, 2 bytes; ranges: count byte, then per range its gap and
// length bytes and sense as length byte and bytes; then a layout byte: bit
// 3 set gives the scan a layout of 1 to 3 tracks, bit 2 C2 pointers, each
// track a byte for where it ends, one for a gap before the next and one for
// its kind: audio, Mode 1 or Mode 2 Form 2) or the READ CAPACITY, GET
// CONFIGURATION and up to 8 READ(10) replies (see ByteReader::Reply).
//
// Invariants:
//  - every READ(10) is 10 bytes, 28 00 LBA 00 NN NN 00, asks for 1 to 32
//    sectors within the disc and the adapter's limit, and its buffer is
//    exactly NN * 2048 bytes (the scan's own, allocated to the transfer: a
//    manager writing past it is reported by AddressSanitizer); every READ
//    CD is 12 bytes and asks for 1 to 24 sectors, 2352 bytes each (2646
//    with C2 pointers); with a layout every read lies within one track;
//  - every sector below where the scan ended is counted once: readable,
//    unreadable, skipped or run-out; the ranges are in order, apart and on
//    the disc; nothing is skipped with --scan=all;
//  - on a disc of sectors, every sector called unreadable is one of the
//    disc's; with --scan=all and no stop they are all of them (with run-out);
//  - at most 100 zones, in order.
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "scan/read_path.h"
#include "scan/scan.h"

namespace {

using namespace orvane;
using fuzz::Violated;

// Checks each READ(10) as the scan sends it.
class ReadChecker final : public scsi::Wnaspi32 {
 public:
  ReadChecker(scsi::SimulatedManager& inner, std::uint32_t blockLimit) : inner_(inner), blockLimit_(blockLimit) {}
  std::uint32_t GetASPI32SupportInfo() override { return inner_.GetASPI32SupportInfo(); }
  std::uint32_t SendASPI32Command(void* srb) override {
    auto* bytes = static_cast<std::uint8_t*>(srb);
    if (bytes[0] == scsi::SC_EXEC_SCSI_CMD) {
      const auto& b = *static_cast<scsi::SRB_ExecSCSICmd*>(srb);
      if (b.CDBByte[0] == 0x28) {
        const std::uint32_t lba = static_cast<std::uint32_t>(b.CDBByte[2]) << 24 | b.CDBByte[3] << 16 |
                                  b.CDBByte[4] << 8 | b.CDBByte[5];
        const std::uint32_t n = static_cast<std::uint32_t>(b.CDBByte[7]) << 8 | b.CDBByte[8];
        if (b.SRB_CDBLen != 10 || b.CDBByte[1] != 0 || b.CDBByte[6] != 0 || b.CDBByte[9] != 0)
          Violated("READ(10) not as defined");
        if (n < 1 || n > 32 || n > blockLimit_) Violated("block size", fmt::format("{} sectors", n));
        if (b.SRB_BufLen != n * scan::kSectorBytes) Violated("buffer length");
        if (std::uint64_t{lba} + n > sectors) Violated("read past the disc", fmt::format("{}+{}", lba, n));
        InATrack(lba, n);
      }
      if (b.CDBByte[0] == 0xBE) CheckReadCd(b);
    }
    return inner_.SendASPI32Command(srb);
  }
  std::uint64_t sectors = 0;
  const disc::DiscLayout* layout = nullptr;

 private:
  void CheckReadCd(const scsi::SRB_ExecSCSICmd& b) const {
    const std::uint32_t lba = static_cast<std::uint32_t>(b.CDBByte[2]) << 24 | b.CDBByte[3] << 16 |
                              b.CDBByte[4] << 8 | b.CDBByte[5];
    const std::uint32_t n = static_cast<std::uint32_t>(b.CDBByte[6]) << 16 | b.CDBByte[7] << 8 | b.CDBByte[8];
    if (b.SRB_CDBLen != 12) Violated("READ CD not as defined");
    if (n < 1 || n > 24) Violated("READ CD block size", fmt::format("{} sectors", n));
    if (b.SRB_BufLen != n * 2352 && b.SRB_BufLen != n * (2352 + 294)) Violated("READ CD buffer length");
    if (std::uint64_t{lba} + n > sectors) Violated("READ CD past the disc", fmt::format("{}+{}", lba, n));
    InATrack(lba, n);
  }
  void InATrack(std::uint32_t lba, std::uint32_t n) const {
    if (!layout) return;
    for (const auto& t : layout->Tracks())
      if (t.first <= lba && std::uint64_t{lba} + n - 1 <= t.last) return;
    Violated("a read outside the tracks", fmt::format("{}+{}", lba, n));
  }

  scsi::SimulatedManager& inner_;
  std::uint32_t blockLimit_;
};

void CheckRanges(const scan::ScanResult& r, std::uint64_t end) {
  const std::uint64_t counted = r.readable + r.UnreadableCount() + r.SkippedCount() + r.runOut + r.protectedSectors;
  // On a disc with gaps the sectors counted are those of the tracks, up to the stop.
  const bool gaps = !r.oneDataTrack;
  if (gaps ? (counted > r.sectors || (!r.stoppedAt && counted != r.sectors)) : counted != end)
    Violated("sectors counted", fmt::format("{} of {}", counted, end));
  if (gaps) end = r.span;
  std::set<std::pair<std::uint64_t, std::uint64_t>> all;
  for (const auto& u : r.unreadable) all.insert({u.first, u.last});
  for (const auto& s : r.skipped) all.insert({s.first, s.last});
  std::int64_t before = -1;
  for (const auto& [first, last] : all) {
    if (first > last || static_cast<std::int64_t>(first) <= before || last >= end) Violated("ranges");
    before = last;
  }
  if (r.zones.size() > scan::kZoneCount) Violated("zones");
  for (std::size_t i = 1; i < r.zones.size(); ++i)
    if (r.zones[i].first <= r.zones[i - 1].last) Violated("zones in order");
}

// A layout of 1 to 3 tracks over the disc from the input, each track's
// sectors of its kind; nullopt when the input asks for none.
// Mode 2 Form 2 only where the adapter carries a READ CD sector (without
// one the scan leaves such a track out, with a note).
std::optional<disc::DiscLayout> FuzzLayout(fuzz::ByteReader& in, std::uint32_t count, bool form2, scsi::SimSectors& disc,
                                           bool& c2) {
  const std::uint8_t shape = in.Byte();
  if ((shape & 0x08) == 0) return std::nullopt;
  c2 = (shape & 0x04) != 0;
  disc::DiscLayout layout;
  layout.sessions.push_back({1, {}});
  std::uint64_t first = 0;
  for (unsigned n = 1 + shape % 3, number = 1; n > 0 && first < count; --n, ++number) {
    const std::uint64_t last = std::min<std::uint64_t>(first + in.Byte() * 17, count - 1);
    const unsigned kind = in.Byte() % (form2 ? 3 : 2);
    disc::LayoutTrack t;
    t.number = number;
    t.audio = kind == 0;
    t.first = first;
    t.last = last;
    layout.sessions.back().tracks.push_back(t);
    if (kind != 1) {
      const auto k = kind == 0 ? scsi::SectorKind::Audio : scsi::SectorKind::Form2;
      disc.kinds.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last), k});
    }
    const unsigned gap = in.Byte();
    first = last + 1 + gap * 13;
    // A gap of more than 1000 sectors ends the session, as between sessions.
    if (gap * 13 > 1000 && n > 1) layout.sessions.push_back({static_cast<unsigned>(layout.sessions.size() + 1), {}});
  }
  if (layout.sessions.back().tracks.empty()) layout.sessions.pop_back();
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader in(data, size);
  const bool sectorsMode = (in.Byte() & 1) == 0;
  const std::uint32_t maxTransfer = in.U32();
  const unsigned stopAfter = in.Byte();
  const bool all = (in.Byte() & 1) != 0;

  scsi::BusDescription bus;
  bus.adapters.resize(1);
  bus.adapters[0].max_transfer = maxTransfer;
  scsi::SimDevice device;
  device.target = 0;
  std::set<std::uint32_t> bad;
  bool anyRecovered = false;
  std::uint32_t count = 0;
  std::optional<disc::DiscLayout> layout;
  bool c2 = false;
  if (sectorsMode) {
    count = 1 + ((in.Byte() << 8 | in.Byte()) % 4096);
    scsi::SimSectors disc;
    disc.count = count;
    std::uint64_t at = 0;
    for (unsigned ranges = in.Byte() % 8; ranges > 0; --ranges) {
      const std::uint64_t first = at + in.Byte() * 7;
      const std::uint64_t last = first + in.Byte() % 40;
      if (last >= count) break;
      disc.unreadable.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
                                 in.Bytes(in.Byte() % 24)});
      // RECOVERED ERROR: the drive read them after all.
      // RECOVERED ERROR: the drive read them after all, and the whole read
      // that met them, whatever sectors after them it holds.
      const bool recovered = scsi::DecodeSense(disc.unreadable.back().sense).key == 0x1;
      anyRecovered = anyRecovered || recovered;
      for (std::uint64_t lba = first; lba <= last && !recovered; ++lba) bad.insert(static_cast<std::uint32_t>(lba));
      at = last + 1;
    }
    const std::uint32_t carried = scan::ScanTransfer(maxTransfer == 0 ? std::nullopt : std::optional(maxTransfer));
    layout = FuzzLayout(in, count, carried >= scan::kCdSectorBytes, disc, c2);
    if (layout) {
      // Only the tracks' sectors are read: the bad ones between them are never met.
      std::erase_if(bad, [&](std::uint32_t lba) {
        const auto tracks = layout->Tracks();
        return std::none_of(tracks.begin(), tracks.end(), [&](const auto& t) { return t.first <= lba && lba <= t.last; });
      });
    }
    device.sectors = disc;
  } else {
    device.read_capacity = in.Reply();
    device.commands[{0x46}] = in.Reply();
    scsi::Replies reads;
    for (unsigned n = 1 + in.Byte() % 8; n > 0; --n)
      if (auto reply = in.Reply()) reads.list.push_back(std::move(*reply));
    if (!reads.empty()) device.commands[{0x28}] = reads;
  }
  bus.adapters[0].devices.push_back(std::move(device));
  scsi::SimulatedManager sim(std::move(bus));
  sim.RecordSent(false);

  const std::uint32_t transfer = scan::ScanTransfer(maxTransfer == 0 ? std::nullopt : std::optional(maxTransfer));
  ReadChecker checker(sim, std::max<std::uint32_t>(transfer / scan::kSectorBytes, 1));
  checker.sectors = sectorsMode ? count : std::uint64_t{1} << 33;
  checker.layout = layout ? &*layout : nullptr;
  scan::ScanOptions options;
  options.all = all;
  options.c2Pointers = c2;
  options.pause = [](std::chrono::milliseconds) {};  // a host error is asked again at once
  unsigned checks = 0;
  // A capacity from the input may run to billions of sectors: the scan is
  // ended after 5000 reads at most.
  options.stopRequested = [&] { return ++checks > (stopAfter != 0 ? stopAfter : 5000u); };
  scan::ScanOutcome outcome;
  try {
    outcome = scan::ScanDisc(checker, 0, 0, layout ? &*layout : nullptr, options);
  } catch (const std::exception& e) {
    Violated("the scan threw", e.what());
  }
  if (!outcome.result) {
    if (outcome.whyNot.empty()) Violated("no scan and no reason");
    if (sectorsMode && transfer != 0) Violated("a disc of sectors not scanned", outcome.whyNot);
    return 0;
  }
  const scan::ScanResult& r = *outcome.result;
  // (A sector READ(10) refuses as of another mode, on a drive that cannot
  // read it otherwise, leaves the rest of its track out, with a note.)
  const bool form2LeftOut =
      std::find(r.notes.begin(), r.notes.end(), "this drive cannot read Mode 2 Form 2 sectors") != r.notes.end();
  if (sectorsMode && !layout && r.sectors != count && !form2LeftOut) Violated("the disc's size");
  if (!layout) checker.sectors = r.sectors;
  CheckRanges(r, r.stoppedAt.value_or(r.sectors));
  if (all && !r.skipped.empty()) Violated("skipped with --scan=all");
  if (sectorsMode) {
    std::set<std::uint32_t> found;
    for (const auto& u : r.unreadable)
      for (std::uint64_t lba = u.first; lba <= u.last; ++lba) found.insert(static_cast<std::uint32_t>(lba));
    for (std::uint32_t lba : found)
      if (!bad.contains(lba)) Violated("a readable sector called unreadable", std::to_string(lba));
    // (A drive whose adapter carries no audio sector leaves audio tracks out, with a note.)
    if (all && !r.stoppedAt && r.notes.empty() && !anyRecovered) {
      for (const auto& o : r.runOutRanges)
        for (std::uint64_t lba = o.first; lba <= o.last; ++lba) found.insert(static_cast<std::uint32_t>(lba));
      // Those refused for copy protection are counted, not listed.
      if (found.size() + r.protectedSectors != bad.size()) Violated("an unreadable sector missed with --scan=all");
    }
  }
  return 0;
}
