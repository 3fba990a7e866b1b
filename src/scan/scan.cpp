#include "scan/scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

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
  explicit ZoneBook(std::uint64_t span) : span_(span) {
    for (std::uint32_t i = 0; i < kZoneCount; ++i) {
      Zone& z = zones_[i];
      z.first = Start(i);
      z.last = Start(i + 1) - (Start(i + 1) > 0 ? 1 : 0);
    }
  }

  // The zone that holds lba: the last one that starts at or before it, so
  // that the empty zones of a disc of fewer than 100 sectors are passed over.
  std::uint32_t ZoneOf(std::uint64_t lba) const {
    std::uint64_t i = span_ == 0 ? 0 : lba * kZoneCount / span_;
    i = std::min<std::uint64_t>(i, kZoneCount - 1);
    while (i + 1 < kZoneCount && Start(static_cast<std::uint32_t>(i + 1)) <= lba) ++i;
    while (i > 0 && Start(static_cast<std::uint32_t>(i)) > lba) --i;
    return static_cast<std::uint32_t>(i);
  }

  void Add(std::uint64_t lba, std::uint32_t count, Nanos time, bool read) {
    const std::uint64_t end = lba + count;
    for (std::uint64_t at = lba; at < end;) {
      const std::uint32_t i = ZoneOf(at);
      const std::uint64_t zoneEnd = std::min(end, Start(i + 1) > at ? Start(i + 1) : end);
      const std::uint64_t n = zoneEnd - at;
      Zone& z = zones_[i];
      z.time += n == count ? time : Nanos(time.count() * static_cast<std::int64_t>(n) / count);
      if (read) z.bytes += n * kSectorBytes;
      current_ = i;
      at = zoneEnd;
    }
  }

  double CurrentKbps() const { return zones_[current_].Kbps(); }

  // The zones that hold a sector below `end`, each marked whether it holds
  // a sector of one of the tracks.
  std::vector<Zone> Until(std::uint64_t end, const std::vector<TrackScan>& tracks) const {
    std::vector<Zone> out;
    for (std::uint32_t i = 0; i < kZoneCount; ++i) {
      Zone z = zones_[i];
      if (Start(i) >= Start(i + 1) || z.first >= end) continue;
      z.recorded = std::any_of(tracks.begin(), tracks.end(),
                               [&](const TrackScan& t) { return t.first <= z.last && z.first <= t.last; });
      out.push_back(z);
    }
    return out;
  }

 private:
  std::uint64_t Start(std::uint32_t i) const { return span_ * i / kZoneCount; }

  std::uint64_t span_;
  std::array<Zone, kZoneCount> zones_{};
  std::uint32_t current_ = 0;
};

// How a track's sectors are read at the moment: a data track with READ(10)
// until it meets Mode 2 Form 2, then with READ CD of any type; an audio
// track with READ CD of CD-DA.
enum class Command { Read10, CdAny, CdAudio };

// A track to read, with where its link blocks may lie: from linkFirst to
// its last sector nothing is skipped.
struct PlannedTrack {
  std::size_t index = 0;  // in ScanResult::tracks
  bool audio = false;
  std::uint64_t first = 0, last = 0;
  std::uint64_t linkFirst = 0;
  // The track ends in run-out blocks: it ends its session, or the next
  // track does not follow at once (READ TRACK INFORMATION of a disc written
  // track-at-once: a track's size holds its run-out blocks, the link and
  // run-in blocks and the next one's pre-gap lie before that one's start).
  bool endsInRunOut = false;
};

bool Ended(ReadAnswer::Kind kind) {
  switch (kind) {
    case ReadAnswer::Kind::Read:
    case ReadAnswer::Kind::Failed: return false;
    default: return true;
  }
}

bool HostTrouble(ReadAnswer::Kind kind) {
  return kind == ReadAnswer::Kind::DriveBusy || kind == ReadAnswer::Kind::DriveLost ||
         kind == ReadAnswer::Kind::HostError;
}

std::string EndReason(const ReadAnswer& answer) {
  switch (answer.kind) {
    case ReadAnswer::Kind::DriveGone: return "the drive is gone";
    case ReadAnswer::Kind::CommandRefused: return "the drive refuses READ(10): " + SenseText(answer.sense);
    case ReadAnswer::Kind::DriveBusy: return "drive busy";
    case ReadAnswer::Kind::DriveLost: return "drive lost";
    case ReadAnswer::Kind::HostError: return "host error";
    default: return "the disc was removed or changed";
  }
}

bool IllegalMode(const ReadAnswer& a) {
  return a.kind == ReadAnswer::Kind::Failed && a.sense.key == scsi::kSenseIllegalRequest && a.sense.asc == 0x64;
}

bool CopyProtected(const ReadAnswer& a) {
  return a.kind == ReadAnswer::Kind::Failed && a.sense.key == scsi::kSenseIllegalRequest && a.sense.asc == 0x6F;
}

// Whether lba lies in one of the ranges, which are in order and apart.
template <class Range>
bool InRanges(const std::vector<Range>& ranges, std::uint64_t lba) {
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), lba,
                                   [](const Range& r, std::uint64_t at) { return r.last < at; });
  return it != ranges.end() && it->first <= lba;
}

// The plan of a layout: its tracks within what READ(10) and READ CD can
// address, each with its link zone.
std::vector<PlannedTrack> Plan(const disc::DiscLayout& layout, ScanResult& r) {
  constexpr std::uint64_t kLastAddressable = 0xFFFFFFFF;
  std::vector<PlannedTrack> plan;
  for (const disc::LayoutSession& session : layout.sessions) {
    const std::size_t sessionStart = plan.size();
    for (std::size_t i = 0; i < session.tracks.size(); ++i) {
      const disc::LayoutTrack& t = session.tracks[i];
      if (t.first > kLastAddressable || t.last < t.first) continue;
      PlannedTrack p{r.tracks.size(), t.audio, t.first, std::min(t.last, kLastAddressable), 0, false};
      p.endsInRunOut = i + 1 == session.tracks.size() || session.tracks[i + 1].first > t.last + 1;
      const std::uint64_t zone = p.endsInRunOut ? kRunOutSectors : kLinkZoneSectors;
      const std::uint64_t end = p.endsInRunOut ? p.last + 1 : session.tracks[i + 1].first;
      p.linkFirst = std::clamp(end >= zone ? end - zone : 0, p.first, p.last);
      r.tracks.push_back({t.number, p.first, p.last, t.audio, 0, 0, 0});
      r.sectors += p.last - p.first + 1;
      plan.push_back(p);
    }
    if (plan.size() > sessionStart) r.sessions.push_back({plan[sessionStart].first, plan.back().last});
  }
  return plan;
}

// The scan of one disc, rule by rule; see scan.h.
class Scanner {
 public:
  Scanner(SectorSource& source, const disc::DiscLayout& layout, const ScanOptions& options)
      : source_(source), options_(options), plan_(Plan(layout, r_)), book_(Span(plan_)) {
    now_ = options.now ? options.now : [] {
      return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
    };
    r_.span = Span(plan_);
    r_.profile = options.profile;
    r_.oneTimesKbps = OneTimesKbps(options.profile);
    r_.oneDataTrack = plan_.size() == 1 && !plan_[0].audio && plan_[0].first == 0 && layout.sessions.size() == 1;
    looked_.assign(plan_.size(), false);
    most_ = std::clamp<std::uint32_t>(source.MaxSectors(), 1, kBlockSectors);
  }

  ScanResult Run() {
    start_ = mark_ = now_();
    for (const PlannedTrack& t : plan_) {
      if (r_.stoppedAt) break;
      ScanTrack(t);
    }
    r_.time = now_() - start_;
    r_.zones = book_.Until(r_.stoppedAt.value_or(r_.span), r_.tracks);
    for (const PlannedTrack& t : plan_) LinkBlocks(t);
    for (const PlannedTrack& t : plan_) CountUnreadable(t);
    return std::move(r_);
  }

 private:
  // LBA 0 to the last sector of any track (the last track's, in a layout in order).
  static std::uint64_t Span(const std::vector<PlannedTrack>& plan) {
    std::uint64_t span = 0;
    for (const PlannedTrack& t : plan) span = std::max(span, t.last + 1);
    return span;
  }

  // One read, timed, and asked again after a pause while the host fails it.
  ReadAnswer Read(Command command, std::uint64_t lba, std::uint32_t count) {
    ReadAnswer answer = ReadOnce(command, lba, count);
    for (const std::chrono::milliseconds pause : {std::chrono::milliseconds(100), std::chrono::milliseconds(1000)}) {
      if (!HostTrouble(answer.kind)) break;
      if (options_.pause)
        options_.pause(pause);
      else
        std::this_thread::sleep_for(pause);
      answer = ReadOnce(command, lba, count);
    }
    return answer;
  }

  ReadAnswer ReadOnce(Command command, std::uint64_t lba, std::uint32_t count) {
    const auto at = static_cast<std::uint32_t>(lba);
    const bool c2 = command == Command::CdAudio && AskC2();
    ReadAnswer answer = command == Command::Read10 ? source_.Read(at, count)
                        : source_.ReadCd(at, count, command == Command::CdAudio ? CdSectorType::Audio
                                                                                : CdSectorType::Any, c2);
    if (command != Command::Read10) {
      // A drive that has read with READ CD (with C2 pointers: with them) and
      // then refuses it for some sectors says something of those sectors,
      // not of the command: they are read one by one and fail as sectors,
      // never ending the reads of every later sector of the kind.
      const std::size_t variant = c2 ? 1 : 0;
      if (answer.kind == ReadAnswer::Kind::Read) cdRead_[variant] = true;
      if (answer.kind == ReadAnswer::Kind::CommandRefused && cdRead_[variant]) answer.kind = ReadAnswer::Kind::Failed;
    }
    const Nanos after = now_();
    book_.Add(lba, count, after - mark_, answer.kind == ReadAnswer::Kind::Read);
    mark_ = after;
    return answer;
  }

  std::uint32_t BlockMost(Command command) const {
    if (command == Command::Read10) return most_;
    return std::min(source_.MaxCdSectors(command == Command::CdAudio && AskC2()), kCdBlockSectors);
  }

  // Audio sectors are read with their C2 error pointers.
  bool AskC2() const { return options_.c2Pointers && !c2Refused_; }

  bool StopAsked(std::uint64_t lba) {
    if (!options_.stopRequested || !options_.stopRequested()) return false;
    r_.stoppedAt = lba;
    return true;
  }

  void End(std::uint64_t lba, const ReadAnswer& answer) {
    r_.stoppedAt = lba;
    r_.stopReason = EndReason(answer);
  }

  void Report(const PlannedTrack& t, std::uint64_t lba) {
    if (!options_.progress && !options_.soFar) return;
    Progress p{lba, r_.sectors, r_.UnreadableCount(), book_.CurrentKbps(), mark_ - start_, r_.oneTimesKbps, {}, 0};
    if (!r_.oneDataTrack) {
      p.done = done_ + (lba - t.first);
      p.track = r_.tracks[t.index].number;
    }
    if (options_.progress) options_.progress(p);
    if (options_.soFar) options_.soFar(p, [&] { return SoFar(lba); });
  }

  // A copy of the result as if the scan had stopped at lba: the zones read
  // up to there, and nothing after it shown as read.
  ScanResult SoFar(std::uint64_t lba) const {
    ScanResult out = r_;
    out.zones = book_.Until(lba, r_.tracks);
    out.time = mark_ - start_;
    out.stoppedAt = lba;
    return out;
  }

  void ScanTrack(const PlannedTrack& t) {
    Command command = t.audio ? Command::CdAudio : Command::Read10;
    if (t.audio && audioRefused_) return LeaveOut(t);
    if (t.audio && BlockMost(command) == 0) return RefuseAudio(t, t.first);
    looked_[t.index] = true;
    std::uint64_t lba = t.first;
    while (lba <= t.last) {
      if (StopAsked(lba)) return;
      const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(BlockMost(command), t.last - lba + 1));
      ReadAnswer block = Read(command, lba, count);
      if (RefusedForItsSectors(command, block, lba, count)) block.kind = ReadAnswer::Kind::Failed;
      if (block.kind == ReadAnswer::Kind::Read) {
        Readable(t, block, count);
        lba += count;
        Report(t, lba);
        continue;
      }
      if (t.audio && block.kind == ReadAnswer::Kind::CommandRefused) {
        // A drive that says it returns C2 pointers and refuses READ CD with
        // them, before any read with them: asked without them.
        if (AskC2() && !r_.c2) {
          c2Refused_ = true;
          r_.notes.push_back("this drive refuses READ CD with C2 error pointers: audio sectors read without them");
          continue;
        }
        return RefuseAudio(t, lba);
      }
      if (command == Command::CdAny && block.kind == ReadAnswer::Kind::CommandRefused) {
        cdRefused_ = true;
        command = Command::Read10;
        continue;
      }
      if (Ended(block.kind)) return End(lba, block);
      if (command == Command::Read10 && IllegalMode(block) && !cdRefused_ && BlockMost(Command::CdAny) > 0) {
        command = Command::CdAny;  // Mode 2 Form 2: READ CD reads it
        continue;
      }
      lba = SectorBySector(t, command, lba, lba + count);
      if (r_.stoppedAt) return;
    }
    done_ += t.last - t.first + 1;
  }

  void Readable(const PlannedTrack& t, const ReadAnswer& a, std::uint64_t count) {
    TrackScan& track = r_.tracks[t.index];
    r_.readable += count;
    track.readable += count;
    if (t.audio && AskC2()) {
      if (!r_.c2) r_.c2 = C2Count{};
      r_.c2->sectors += a.c2Sectors;
      r_.c2->bits += a.c2Bits;
      track.c2Sectors += a.c2Sectors;
    }
  }

  // A READ CD of several sectors refused before READ CD ever read: the
  // refusal is of those sectors, not of the command, when the block's first
  // sector asked alone is not refused (a damaged sector may come back with a
  // command's sense).
  bool RefusedForItsSectors(Command command, const ReadAnswer& block, std::uint64_t lba, std::uint32_t count) {
    if (command == Command::Read10 || block.kind != ReadAnswer::Kind::CommandRefused || count < 2) return false;
    return Read(command, lba, 1).kind != ReadAnswer::Kind::CommandRefused;
  }

  // The rest of a track from a Mode 2 Form 2 sector, on a drive that cannot
  // read one (no READ CD, or an adapter that carries no READ CD sector):
  // not counted, never unreadable. Returns past the track.
  std::uint64_t LeaveForm2(const PlannedTrack& t, std::uint64_t lba) {
    r_.sectors -= t.last - lba + 1;
    if (!form2Noted_) r_.notes.push_back("this drive cannot read Mode 2 Form 2 sectors");
    form2Noted_ = true;
    return t.last + 1;
  }

  // An audio track the drive cannot read: not counted, not looked at.
  void LeaveOut(const PlannedTrack& t) {
    r_.sectors -= t.last - t.first + 1;
    r_.tracks[t.index].readCd = true;
  }

  void RefuseAudio(const PlannedTrack& t, std::uint64_t lba) {
    audioRefused_ = true;
    looked_[t.index] = false;
    r_.tracks[t.index].readCd = true;
    r_.notes.push_back("this drive cannot read audio sectors");
    r_.sectors -= t.last - lba + 1;
  }

  // The sectors of a failed block one by one, each once more when it fails;
  // until the block's end or a skip. Returns where the reads go on.
  std::uint64_t SectorBySector(const PlannedTrack& t, Command command, std::uint64_t lba, std::uint64_t end) {
    while (lba < end) {
      if (StopAsked(lba)) return lba;
      const ReadAnswer one = ReadSector(command, lba);
      if (command == Command::Read10 && IllegalMode(one) && (cdRefused_ || BlockMost(Command::CdAny) == 0))
        return LeaveForm2(t, lba);
      if (Ended(one.kind)) {
        End(lba, one);
        return lba;
      }
      if (one.kind == ReadAnswer::Kind::Read) {
        Readable(t, one, 1);
      } else if (CopyProtected(one)) {
        ++r_.protectedSectors;
      } else {
        AddUnreadable(lba, one.sense);
        if (!options_.all && lba + 1 < t.linkFirst) return Skip(t, lba + 1);
      }
      ++lba;
      Report(t, lba);
    }
    return lba;
  }

  // One sector, asked again once when it fails; a sector that READ(10), or
  // READ CD of CD-DA, refuses as of another mode is asked of READ CD of any
  // type (in an audio track, the data-coded pre-gap of a data track after
  // it, which a TOC counts into the audio track).
  ReadAnswer ReadSector(Command command, std::uint64_t lba) {
    ReadAnswer one = Read(command, lba, 1);
    if (one.kind == ReadAnswer::Kind::Failed && !CopyProtected(one)) one = Read(command, lba, 1);
    if (command == Command::CdAny || !IllegalMode(one) || cdRefused_ || BlockMost(Command::CdAny) == 0) return one;
    ReadAnswer cd = Read(Command::CdAny, lba, 1);
    if (cd.kind == ReadAnswer::Kind::Failed && !CopyProtected(cd)) cd = Read(Command::CdAny, lba, 1);
    if (cd.kind != ReadAnswer::Kind::CommandRefused) return cd;
    cdRefused_ = true;
    return one;
  }

  std::uint64_t Skip(const PlannedTrack& t, std::uint64_t lba) {
    const std::uint64_t skipEnd = std::min(lba + kSkipAfterUnreadable, t.linkFirst);
    if (!r_.skipped.empty() && r_.skipped.back().last + 1 == lba)
      r_.skipped.back().last = skipEnd - 1;
    else
      r_.skipped.push_back({lba, skipEnd - 1});
    Report(t, skipEnd);
    return skipEnd;
  }

  void AddUnreadable(std::uint64_t lba, const ReadSense& sense) {
    if (!r_.unreadable.empty() && r_.unreadable.back().last + 1 == lba && r_.unreadable.back().sense == sense)
      r_.unreadable.back().last = lba;
    else
      r_.unreadable.push_back({lba, lba, sense});
  }

  // Whether lba was looked at and read.
  bool WasRead(std::uint64_t lba) const {
    if (r_.stoppedAt && lba >= *r_.stoppedAt) return false;
    const bool inTrack = std::any_of(plan_.begin(), plan_.end(), [&](const PlannedTrack& t) {
      return t.first <= lba && lba <= t.last && looked_[t.index];
    });
    return inTrack && !InRanges(r_.unreadable, lba) && !InRanges(r_.skipped, lba);
  }

  // The link blocks of a track: the failing run of its link zone, when
  // short enough and between sectors that read, moves to run-out.
  void LinkBlocks(const PlannedTrack& t) {
    if (r_.stoppedAt && *r_.stoppedAt <= t.last) return;
    // The runs of adjacent unreadable ranges, from the last that ends in the track.
    auto end = std::upper_bound(r_.unreadable.begin(), r_.unreadable.end(), t.last,
                                [](std::uint64_t at, const UnreadableRange& u) { return at < u.first; });
    while (end != r_.unreadable.begin() && std::prev(end)->first >= t.linkFirst) {
      auto begin = std::prev(end);
      while (begin != r_.unreadable.begin() && std::prev(begin)->last + 1 == begin->first) --begin;
      const std::uint64_t first = begin->first, last = std::prev(end)->last;
      if (first < t.linkFirst) return;
      if (IsLinkRun(t, first, last)) {
        r_.runOut += last - first + 1;
        r_.runOutRanges.insert(std::upper_bound(r_.runOutRanges.begin(), r_.runOutRanges.end(), first,
                                                [](std::uint64_t at, const LbaRange& x) { return at < x.first; }),
                               LbaRange{first, last});
        end = r_.unreadable.erase(begin, end);
      } else {
        end = begin;
      }
    }
  }

  bool IsLinkRun(const PlannedTrack& t, std::uint64_t first, std::uint64_t last) const {
    if (first == 0 || first <= t.first || !WasRead(first - 1)) return false;
    if (t.endsInRunOut) return last == t.last && last - first + 1 <= kRunOutSectors;
    return last - first + 1 <= kLinkSectors && WasRead(last + 1);
  }

  void CountUnreadable(const PlannedTrack& t) {
    std::uint64_t n = 0;
    for (const UnreadableRange& u : r_.unreadable)
      if (u.first <= t.last && t.first <= u.last) n += std::min(u.last, t.last) - std::max(u.first, t.first) + 1;
    r_.tracks[t.index].unreadable = n;
  }

  SectorSource& source_;
  const ScanOptions& options_;
  ScanResult r_;
  std::vector<PlannedTrack> plan_;
  ZoneBook book_;
  std::function<Nanos()> now_;
  Nanos start_{0}, mark_{0};
  std::uint32_t most_ = 1;
  std::uint64_t done_ = 0;  // the sectors of the tracks finished
  std::vector<bool> looked_;  // by track: its sectors were read
  bool audioRefused_ = false;
  bool cdRefused_ = false;
  bool c2Refused_ = false;  // READ CD with C2 pointers refused
  bool form2Noted_ = false;
  std::array<bool, 2> cdRead_{};  // READ CD, and READ CD with C2 pointers: has read
};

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
  for (const auto& r : unreadable) n += r.last - r.first + 1;
  return n;
}

std::uint64_t ScanResult::SkippedCount() const {
  std::uint64_t n = 0;
  for (const auto& r : skipped) n += r.last - r.first + 1;
  return n;
}

double ScanResult::AverageKbps() const {
  const double seconds = Seconds();
  return seconds > 0 ? static_cast<double>(readable) * kSectorBytes / 1000.0 / seconds : 0;
}

ScanResult ScanSectors(SectorSource& source, const disc::DiscLayout& layout, const ScanOptions& options) {
  return Scanner(source, layout, options).Run();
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

namespace {

// READ CAPACITY's last block, or why there is none.
std::optional<std::uint32_t> LastBlock(scsi::Wnaspi32& aspi, int hostAdapter, int targetId, std::string& whyNot) {
  const auto capacity = scsi::ExecScsiRequest(aspi, hostAdapter, targetId, disc::ReadCapacityCdb(), 10,
                                              disc::kReadCapacityLength);
  if (!capacity.Succeeded()) {
    const ReadSense sense = FailureSense(capacity.RequestBlock());
    whyNot = sense == ReadSense{} ? "READ CAPACITY failed" : "READ CAPACITY failed (" + SenseText(sense) + ")";
    return std::nullopt;
  }
  const auto last = DecodeLastLba(capacity.DataBuffer().data(), disc::kReadCapacityLength);
  if (!last || *last == 0xFFFFFFFF) {
    whyNot = "READ CAPACITY gave no last sector";
    return std::nullopt;
  }
  return last;
}

}  // namespace

ScanOutcome ScanDisc(scsi::Wnaspi32& aspi, int hostAdapter, int targetId, const disc::DiscLayout* layout,
                     const ScanOptions& options) {
  ScanOutcome out;
  const std::uint32_t transfer = ScanTransfer(AdapterMaxTransfer(aspi, hostAdapter));
  if (transfer == 0) {
    out.whyNot = "the adapter carries less than one sector";
    return out;
  }
  // READ CAPACITY first, also with a layout given: a disc taken out since
  // the layout was read ends here, before any read.
  const auto last = LastBlock(aspi, hostAdapter, targetId, out.whyNot);
  if (!last) return out;
  std::optional<disc::DiscLayout> capacityLayout;
  if (!layout) {
    capacityLayout = disc::CapacityLayout(*last);
    layout = &*capacityLayout;
  }
  unsigned profile = 0;
  const auto configuration = scsi::ExecScsiRequest(aspi, hostAdapter, targetId, disc::GetConfigurationCdb(), 10,
                                                   disc::kGetConfigurationLength);
  if (configuration.Succeeded())
    profile = disc::DecodeCurrentProfile(configuration.DataBuffer().first(disc::kGetConfigurationLength));

  ManagerSectorSource source(aspi, hostAdapter, targetId, transfer);
  ScanOptions ofTheDisc = options;
  ofTheDisc.profile = profile;
  out.result = ScanSectors(source, *layout, ofTheDisc);
  return out;
}

}  // namespace orvane::scan
