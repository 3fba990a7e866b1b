#include "scan/scan.h"

#include <fmt/format.h>

#include <algorithm>

#include "disc/media_id.h"
#include "disc/steps.h"
#include "scan/read_path.h"
#include "scsi/aspi.h"
#include "scsi/scsi_codes.h"

namespace orvane::scan {

namespace {

using Nanos = std::chrono::nanoseconds;

// The zones' running totals; every read's time is shared out over the zones
// its sectors lie in, in proportion to them.
class ZoneBook {
 public:
  explicit ZoneBook(std::uint32_t sectors) : sectors_(sectors) {
    for (std::uint32_t i = 0; i < kZoneCount; ++i) {
      Zone& z = zones_[i];
      z.first = Start(i);
      z.last = Start(i + 1) - (Start(i + 1) > 0 ? 1 : 0);
    }
  }

  // The zone that holds lba: the last one that starts at or before it, so
  // that the empty zones of a disc of fewer than 100 sectors are passed over.
  std::uint32_t ZoneOf(std::uint32_t lba) const {
    std::uint32_t i = sectors_ == 0 ? 0 : static_cast<std::uint32_t>(std::uint64_t{lba} * kZoneCount / sectors_);
    i = std::min(i, kZoneCount - 1);
    while (i + 1 < kZoneCount && Start(i + 1) <= lba) ++i;
    while (i > 0 && Start(i) > lba) --i;
    return i;
  }

  void Add(std::uint32_t lba, std::uint32_t count, Nanos time, bool read) {
    const std::uint32_t end = lba + count;
    for (std::uint32_t at = lba; at < end;) {
      const std::uint32_t i = ZoneOf(at);
      const std::uint32_t zoneEnd = std::min(end, Start(i + 1) > at ? Start(i + 1) : end);
      const std::uint32_t n = zoneEnd - at;
      Zone& z = zones_[i];
      z.time += n == count ? time : Nanos(time.count() * n / count);
      if (read) z.bytes += std::uint64_t{n} * kSectorBytes;
      current_ = i;
      at = zoneEnd;
    }
  }

  double CurrentKbps() const { return zones_[current_].Kbps(); }

  // The zones that hold a sector below `end`.
  std::vector<Zone> Until(std::uint32_t end) const {
    std::vector<Zone> out;
    for (std::uint32_t i = 0; i < kZoneCount; ++i) {
      const Zone& z = zones_[i];
      if (Start(i) < Start(i + 1) && z.first < end) out.push_back(z);
    }
    return out;
  }

 private:
  std::uint32_t Start(std::uint32_t i) const {
    return static_cast<std::uint32_t>(std::uint64_t{sectors_} * i / kZoneCount);
  }

  std::uint32_t sectors_;
  std::array<Zone, kZoneCount> zones_{};
  std::uint32_t current_ = 0;
};

bool Ended(ReadAnswer::Kind kind) {
  return kind == ReadAnswer::Kind::DiscGone || kind == ReadAnswer::Kind::DriveGone || kind == ReadAnswer::Kind::CommandRefused;
}

std::string EndReason(const ReadAnswer& answer) {
  switch (answer.kind) {
    case ReadAnswer::Kind::DriveGone: return "the drive is gone";
    case ReadAnswer::Kind::CommandRefused: return "the drive refuses READ(10): " + SenseText(answer.sense);
    default: return "the disc was removed or changed";
  }
}

}  // namespace

std::string SenseText(const ReadSense& s) { return fmt::format("{:02X}/{:02X}/{:02X}", s.key, s.asc, s.ascq); }

double Zone::Kbps() const {
  if (time.count() <= 0) return 0;
  return static_cast<double>(bytes) / 1000.0 / std::chrono::duration<double>(time).count();
}

double OneTimesKbps(unsigned profile) {
  if ((profile >= 0x10 && profile <= 0x1B) || profile == 0x2A || profile == 0x2B) return 1385.0;
  if (profile >= 0x40 && profile <= 0x43) return 4496.0;
  return 153.6;
}

std::uint64_t ScanResult::UnreadableCount() const {
  std::uint64_t n = 0;
  for (const auto& r : unreadable) n += std::uint64_t{r.last} - r.first + 1;
  return n;
}

std::uint64_t ScanResult::SkippedCount() const {
  std::uint64_t n = 0;
  for (const auto& r : skipped) n += std::uint64_t{r.last} - r.first + 1;
  return n;
}

double ScanResult::AverageKbps() const {
  const double seconds = Seconds();
  return seconds > 0 ? static_cast<double>(readable) * kSectorBytes / 1000.0 / seconds : 0;
}

ScanResult ScanSectors(SectorSource& source, std::uint32_t sectors, const ScanOptions& options) {
  const auto now = options.now ? options.now : [] {
    return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
  };
  ScanResult r;
  r.sectors = sectors;
  ZoneBook book(sectors);
  const std::uint32_t most = std::clamp<std::uint32_t>(source.MaxSectors(), 1, kBlockSectors);
  // The last two sectors are always read: whether they fail decides run-out.
  const std::uint32_t skipLimit = sectors >= kRunOutSectors ? sectors - kRunOutSectors : 0;
  const Nanos start = now();
  std::optional<std::uint32_t> lastRead;  // the last sector read, so far

  // One clock read a read: a read's time runs from the end of the one before
  // (the little bookkeeping between them counted in), which keeps the clock,
  // a system call where the machine's timer cannot be read from user space,
  // off the thousands of reads' way.
  Nanos mark = start;
  const auto read = [&](std::uint32_t lba, std::uint32_t count) {
    const ReadAnswer answer = source.Read(lba, count);
    const Nanos after = now();
    book.Add(lba, count, after - mark, answer.kind == ReadAnswer::Kind::Read);
    mark = after;
    return answer;
  };
  const auto report = [&](std::uint32_t lba) {
    if (!options.progress) return;
    options.progress(Progress{lba, sectors, r.UnreadableCount(), book.CurrentKbps(), mark - start, r.oneTimesKbps});
  };
  const auto unreadable = [&](std::uint32_t lba, const ReadSense& sense) {
    if (!r.unreadable.empty() && r.unreadable.back().last + 1 == lba && r.unreadable.back().sense == sense)
      r.unreadable.back().last = lba;
    else
      r.unreadable.push_back({lba, lba, sense});
  };
  const auto stopped = [&] { return options.stopRequested && options.stopRequested(); };

  std::uint32_t lba = 0;
  while (lba < sectors && !r.stoppedAt) {
    if (stopped()) {
      r.stoppedAt = lba;
      break;
    }
    const std::uint32_t count = std::min(most, sectors - lba);
    const ReadAnswer block = read(lba, count);
    if (block.kind == ReadAnswer::Kind::Read) {
      r.readable += count;
      lba += count;
      lastRead = lba - 1;
      report(lba);
      continue;
    }
    if (Ended(block.kind)) {
      r.stoppedAt = lba;
      r.stopReason = EndReason(block);
      break;
    }
    // The block failed: each of its sectors on its own, once more when it
    // fails, until the block's end or a skip.
    const std::uint32_t end = lba + count;
    while (lba < end) {
      if (stopped()) {
        r.stoppedAt = lba;
        break;
      }
      ReadAnswer one = read(lba, 1);
      if (one.kind == ReadAnswer::Kind::Failed) one = read(lba, 1);
      if (Ended(one.kind)) {
        r.stoppedAt = lba;
        r.stopReason = EndReason(one);
        break;
      }
      if (one.kind == ReadAnswer::Kind::Read) {
        ++r.readable;
        lastRead = lba;
        ++lba;
        report(lba);
        continue;
      }
      unreadable(lba, one.sense);
      ++lba;
      if (!options.all && lba < skipLimit) {
        const std::uint32_t skipEnd = std::min(lba + kSkipAfterUnreadable, skipLimit);
        r.skipped.push_back({lba, skipEnd - 1});
        if (r.skipped.size() > 1 && r.skipped[r.skipped.size() - 2].last + 1 == lba) {
          r.skipped[r.skipped.size() - 2].last = skipEnd - 1;
          r.skipped.pop_back();
        }
        lba = skipEnd;
        report(lba);
        break;  // on in blocks from after the skip
      }
      report(lba);
    }
  }
  r.time = now() - start;
  r.zones = book.Until(r.stoppedAt.value_or(sectors));

  // Run-out: exactly the last one or two sectors failed, the one before read.
  if (!r.stoppedAt && !r.unreadable.empty() && r.unreadable.back().last == sectors - 1) {
    std::uint32_t tailFirst = r.unreadable.back().first;
    if (r.unreadable.size() > 1 && r.unreadable[r.unreadable.size() - 2].last + 1 == tailFirst)
      tailFirst = r.unreadable[r.unreadable.size() - 2].first;
    const std::uint32_t tail = sectors - tailFirst;
    if (tail <= kRunOutSectors && tailFirst > 0 && lastRead == tailFirst - 1) {
      r.runOut = tail;
      while (!r.unreadable.empty() && r.unreadable.back().first >= tailFirst) r.unreadable.pop_back();
    }
  }
  return r;
}

std::optional<std::uint32_t> DecodeLastLba(const std::uint8_t* answer, std::size_t size) {
  if (answer == nullptr || size < 4) return std::nullopt;
  return static_cast<std::uint32_t>(answer[0]) << 24 | static_cast<std::uint32_t>(answer[1]) << 16 |
         static_cast<std::uint32_t>(answer[2]) << 8 | answer[3];
}

ReadSense FailureSense(const scsi::SRB_ExecSCSICmd& block) {
  if ((block.SRB_TargStat & scsi::kStatusMask) != scsi::STATUS_CHKCOND) return {};
  return scsi::SenseOf(block);
}

ScanOutcome ScanDisc(scsi::Wnaspi32& aspi, int hostAdapter, int targetId, const ScanOptions& options) {
  ScanOutcome out;
  const std::uint32_t transfer = ScanTransfer(AdapterMaxTransfer(aspi, hostAdapter));
  if (transfer == 0) {
    out.whyNot = "the adapter carries less than one sector";
    return out;
  }
  const auto capacity = scsi::ExecScsiRequest(aspi, hostAdapter, targetId, disc::ReadCapacityCdb(), 10,
                                              disc::kReadCapacityLength);
  if (!capacity.Succeeded()) {
    const ReadSense sense = FailureSense(capacity.RequestBlock());
    out.whyNot = sense == ReadSense{} ? "READ CAPACITY failed" : "READ CAPACITY failed (" + SenseText(sense) + ")";
    return out;
  }
  const auto last = DecodeLastLba(capacity.DataBuffer().data(), disc::kReadCapacityLength);
  if (!last || *last == 0xFFFFFFFF) {
    out.whyNot = "READ CAPACITY gave no last sector";
    return out;
  }
  unsigned profile = 0;
  const auto configuration = scsi::ExecScsiRequest(aspi, hostAdapter, targetId, disc::GetConfigurationCdb(), 10,
                                                   disc::kGetConfigurationLength);
  if (configuration.Succeeded())
    profile = disc::DecodeCurrentProfile(configuration.DataBuffer().first(disc::kGetConfigurationLength));

  ManagerSectorSource source(aspi, hostAdapter, targetId, transfer);
  ScanOptions withSpeed = options;
  const double oneTimes = OneTimesKbps(profile);
  if (options.progress) {
    withSpeed.progress = [&](const Progress& p) {
      Progress q = p;
      q.oneTimesKbps = oneTimes;
      options.progress(q);
    };
  }
  out.result = ScanSectors(source, *last + 1, withSpeed);
  out.result->profile = profile;
  out.result->oneTimesKbps = oneTimes;
  return out;
}

}  // namespace orvane::scan
