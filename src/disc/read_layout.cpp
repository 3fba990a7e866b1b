#include "disc/read_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/range_error.h"
#include "disc/bytes.h"
#include "disc/cd_text.h"
#include "disc/subchannel.h"
#include "disc/toc.h"
#include "disc/track_info.h"
#include "scsi/aspi.h"
#include "scsi/opcodes.h"

namespace orvane::disc {

namespace {

constexpr std::size_t kHeader = 4;
constexpr std::uint16_t kMostAllocation = 0xFFFE;

// A CD profile: CD-ROM, CD-R, CD-RW.
bool IsCdProfile(unsigned profile) { return profile >= 0x08 && profile <= 0x0A; }

// A TOC-format answer whose length is read first: the 4-byte header, then
// the whole answer at the length it gives.
std::optional<std::vector<std::uint8_t>> AskWhole(const LayoutAsk& ask,
                                                  std::array<std::uint8_t, 10> (*cdb)(std::uint16_t)) {
  const auto header = ask(cdb(kHeader));
  if (!header) return std::nullopt;
  const std::size_t told = TocAnswerLength(*header);
  if (told <= kHeader) return header;
  return ask(cdb(static_cast<std::uint16_t>(std::min<std::size_t>(told, kMostAllocation))));
}

std::size_t Allocation(std::span<const std::uint8_t> cdb) { return std::size_t{cdb[7]} << 8 | cdb[8]; }

// READ CAPACITY: bytes 0-3 the last block, 4-7 the block length.
struct Capacity {
  std::optional<std::uint64_t> lastLba;
  std::optional<std::uint32_t> blockLength;
};
Capacity DecodeCapacity(std::span<const std::uint8_t> a) {
  if (a.size() < 8) return {};
  return {Be32At(a, 0), Be32At(a, 4)};
}

// Every track after the one before it, numbered 1 to 99 in order, and none
// past READ CAPACITY's last block.
std::optional<std::string> Fault(const std::vector<LayoutSession>& sessions, std::optional<std::uint64_t> lastLba) {
  const LayoutTrack* before = nullptr;
  unsigned session = 0;
  for (const auto& s : sessions) {
    if (s.number <= session) return fmt::format("session {} comes after session {}", s.number, session);
    session = s.number;
    for (const auto& t : s.tracks) {
      if (t.number == 0 || t.number > 99) return fmt::format("a track is numbered {}", t.number);
      if (t.first > t.last) return fmt::format("track {} ends before it starts", t.number);
      if (before && (t.number <= before->number || t.first <= before->last))
        return fmt::format("track {} does not come after track {}", t.number, before->number);
      if (lastLba && t.last > *lastLba)
        return fmt::format("track {} ends at {}, past the disc's last block {}", t.number, t.last, *lastLba);
      before = &t;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<LayoutSession>> FromTrackInformation(const LayoutAsk& ask, const DiscTracks& disc,
                                                               std::string* fault) {
  if (disc.firstTrack == 0 || disc.firstTrack > disc.lastTrack || disc.lastTrack > 99) {
    *fault = fmt::format("READ DISC INFORMATION gives tracks {} to {}", disc.firstTrack, disc.lastTrack);
    return std::nullopt;
  }
  std::vector<LayoutSession> sessions;
  for (unsigned n = disc.firstTrack; n <= disc.lastTrack; ++n) {
    const auto answer = ask(TrackInformationCdb(n));
    if (!answer) {
      if (n == disc.firstTrack) return std::nullopt;  // refused: the next source, without a note
      *fault = fmt::format("READ TRACK INFORMATION of track {} was refused", n);
      return std::nullopt;
    }
    const auto info = DecodeTrackInformation(*answer);
    if (!info) {
      *fault = fmt::format("READ TRACK INFORMATION of track {} is too short", n);
      return std::nullopt;
    }
    if (info->number != n || info->session == 0 || info->session > std::max(disc.sessions, 1u)) {
      *fault = fmt::format("READ TRACK INFORMATION of track {} answers track {} of session {}", n, info->number,
                           info->session);
      return std::nullopt;
    }
    std::uint64_t last = info->start + info->size - 1;
    if (info->lastRecorded && *info->lastRecorded < last) {
      if (*info->lastRecorded < info->start) continue;  // nothing recorded yet
      last = *info->lastRecorded;
    }
    if (info->blank || info->size == 0) continue;
    LayoutTrack t;
    t.number = info->number;
    t.audio = (info->control & 0x04) == 0;
    if (!t.audio && (info->dataMode == 1 || info->dataMode == 2)) t.mode = info->dataMode;
    t.first = info->start;
    t.last = last;
    if (sessions.empty() || sessions.back().number != info->session) sessions.push_back({info->session, {}});
    sessions.back().tracks.push_back(t);
  }
  return sessions;
}

void AddAudioExtras(const LayoutAsk& ask, DiscLayout& layout) {
  std::string fault;
  if (const auto answer = ask(CatalogueNumberCdb())) {
    layout.mcn = DecodeCatalogueNumber(*answer, &fault);
    if (!fault.empty()) layout.notes.push_back(fault);
  }
  for (auto& session : layout.sessions) {
    for (auto& track : session.tracks) {
      if (!track.audio) continue;
      const auto answer = ask(IsrcCdb(track.number));
      if (!answer) continue;
      fault.clear();
      track.isrc = DecodeIsrc(*answer, track.number, &fault);
      if (!fault.empty()) layout.notes.push_back(fault);
    }
  }
  const auto answer = AskWhole(ask, CdTextCdb);
  if (!answer) return;
  const CdText text = DecodeCdText(*answer, answer->size(), &layout.notes);
  const auto find = [](const std::map<unsigned, std::string>& m, unsigned n) -> std::optional<std::string> {
    const auto it = m.find(n);
    return it == m.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  layout.title = find(text.titles, 0);
  layout.performer = find(text.performers, 0);
  for (auto& session : layout.sessions) {
    for (auto& track : session.tracks) {
      track.title = find(text.titles, track.number);
      track.performer = find(text.performers, track.number);
    }
  }
}

}  // namespace

DiscLayout ReadDiscLayout(const LayoutAsk& ask, const LayoutInputs& inputs) {
  const Capacity capacity = DecodeCapacity(inputs.capacity);
  std::vector<std::string> notes;
  std::optional<std::vector<LayoutSession>> sessions;
  LayoutSource source = LayoutSource::Capacity;
  // Tries one source: its sessions when they hold together, else a note.
  const auto take = [&](LayoutSource from, std::optional<std::vector<LayoutSession>> got, std::string fault) {
    if (got) {
      std::erase_if(*got, [](const LayoutSession& s) { return s.tracks.empty(); });
      if (auto bad = Fault(*got, capacity.lastLba)) fault = *bad;
      else if (got->empty()) fault = "it gives no track";
      else {
        sessions = std::move(got);
        source = from;
        return;
      }
    }
    if (!fault.empty()) notes.push_back(fmt::format("{}: {}", LayoutSourceName(from), fault));
  };

  std::vector<std::uint8_t> discInformation = inputs.discInformation;
  if (discInformation.empty()) {
    if (auto answer = ask(ReadDiscInformationCdb())) discInformation = std::move(*answer);
  }
  const auto disc = DecodeDiscTracks(discInformation);
  if (disc) {
    std::string fault;
    auto got = FromTrackInformation(ask, *disc, &fault);
    take(LayoutSource::TrackInformation, std::move(got), fault);
  }
  if (!sessions && (!inputs.currentProfile || IsCdProfile(*inputs.currentProfile))) {
    if (const auto answer = AskWhole(ask, FullTocCdb)) {
      std::string fault;
      auto got = SessionsFromFullToc(*answer, answer->size(), &fault);
      take(LayoutSource::FullToc, std::move(got), fault);
    }
  }
  if (!sessions) {
    if (const auto answer = AskWhole(ask, TocCdb)) {
      const unsigned count = disc ? disc->sessions : 1;
      std::optional<LastSessionStart> last;
      if (count > 1)
        if (const auto info = ask(SessionInfoCdb())) last = DecodeSessionInfo(*info);
      std::string fault;
      std::vector<std::string> tocNotes;
      auto got = SessionsFromToc(*answer, answer->size(), count, last, &fault, &tocNotes);
      take(LayoutSource::Toc, std::move(got), fault);
      if (sessions) notes.insert(notes.end(), tocNotes.begin(), tocNotes.end());
    }
  }

  DiscLayout layout;
  if (sessions) {
    layout.source = source;
    layout.sessions = std::move(*sessions);
  } else if (capacity.lastLba) {
    layout = CapacityLayout(*capacity.lastLba);
  } else {
    notes.push_back("no track was read, and READ CAPACITY gave no last block");
  }
  layout.notes = std::move(notes);
  if (capacity.blockLength && *capacity.blockLength != 2048) {
    layout.blockLength = capacity.blockLength;
    layout.notes.push_back(fmt::format("READ CAPACITY gives blocks of {} bytes", *capacity.blockLength));
  }
  const auto tracks = layout.Tracks();
  if (std::ranges::any_of(tracks, &LayoutTrack::audio)) AddAudioExtras(ask, layout);
  return layout;
}

DiscLayout ReadDiscLayout(scsi::Wnaspi32& aspi, int hostAdapter, int targetId, const LayoutInputs& inputs) {
  const auto ha = static_cast<std::uint8_t>(RangeChecked(hostAdapter, 0, 255));
  const auto target = static_cast<std::uint8_t>(RangeChecked(targetId, 0, 255));
  const LayoutAsk ask = [&](std::span<const std::uint8_t> cdb) -> std::optional<std::vector<std::uint8_t>> {
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(Allocation(cdb), 1));
    auto block = std::make_unique<scsi::SRB_ExecSCSICmd>();
    scsi::SRB_ExecSCSICmd& b = *block;
    scsi::PrepareDataIn(b, ha, target, cdb, static_cast<std::uint8_t>(cdb.size()), buffer.data(),
                        static_cast<std::uint32_t>(Allocation(cdb)));
    scsi::SendAndWait(aspi, b);
    if (b.SRB_Status != scsi::SS_COMP) return std::nullopt;
    buffer.resize(Allocation(cdb));
    return buffer;
  };
  return ReadDiscLayout(ask, inputs);
}

}  // namespace orvane::disc
