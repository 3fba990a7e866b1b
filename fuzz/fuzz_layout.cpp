// The disc's layout over arbitrary answers: the step with every command
// answered from the input in turn, and the decoders on raw bytes.
//
// Input: byte 0 the current profile (0 none), then READ CAPACITY's and READ
// DISC INFORMATION's answers and one answer per command the step sends, each
// as a refusal flag byte (odd: refused), a length byte and that many bytes;
// then the rest as raw bytes for the decoders.
//
// Invariants:
//  - every track runs first to last, after the one before it, numbered 1 to
//    99 in order, in sessions numbered in order, none empty;
//  - no track ends past READ CAPACITY's last block, when it gave one;
//  - a catalogue number is 13 digits, an ISRC 12 letters and digits;
//  - no decoder reads past the bytes it is given (each gets a copy of
//    exactly its size), nor past the allocation it is told.
#include <cstdint>
#include <string>
#include <vector>

#include "disc/cd_text.h"
#include "disc/read_layout.h"
#include "disc/subchannel.h"
#include "disc/toc.h"
#include "disc/track_info.h"
#include "fuzz_support.h"

namespace {

using namespace orvane;
using fuzz::Violated;

std::optional<std::vector<std::uint8_t>> Answer(fuzz::ByteReader& in) {
  const bool refused = (in.Byte() & 1) != 0;
  std::vector<std::uint8_t> bytes = in.Bytes(in.Byte());
  if (refused) return std::nullopt;
  return bytes;
}

void Check(const disc::DiscLayout& layout, const std::vector<std::uint8_t>& capacity) {
  unsigned session = 0, number = 0;
  const disc::LayoutTrack* before = nullptr;
  for (const auto& s : layout.sessions) {
    if (s.number <= session || s.tracks.empty()) Violated("sessions out of order or empty");
    session = s.number;
    for (const auto& t : s.tracks) {
      if (t.number <= number || t.number > 99 || t.first > t.last) Violated("a track out of order");
      if (before && t.first <= before->last) Violated("tracks overlap");
      number = t.number;
      before = &t;
      if (t.isrc && t.isrc->size() != 12) Violated("an ISRC not of 12 characters");
    }
  }
  if (capacity.size() >= 8) {  // the last block and the block length
    const std::uint64_t last = std::uint64_t{capacity[0]} << 24 | capacity[1] << 16 | capacity[2] << 8 | capacity[3];
    if (layout.LastSector() > last) Violated("a track past READ CAPACITY's last block");
  }
  if (layout.mcn && layout.mcn->size() != 13) Violated("a catalogue number not of 13 digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader in(data, size);
  disc::LayoutInputs inputs;
  if (const unsigned profile = in.Byte()) inputs.currentProfile = profile;
  inputs.capacity = Answer(in).value_or(std::vector<std::uint8_t>{});
  inputs.discInformation = Answer(in).value_or(std::vector<std::uint8_t>{});
  int asked = 0;
  const disc::DiscLayout layout = disc::ReadDiscLayout(
      [&](std::span<const std::uint8_t> cdb) -> std::optional<std::vector<std::uint8_t>> {
        if (++asked > 400) return std::nullopt;
        auto answer = Answer(in);
        // What the manager hands back: the allocation's bytes, zeros past what was sent.
        if (answer) answer->resize(std::size_t{cdb[7]} << 8 | cdb[8]);
        return answer;
      },
      inputs);
  Check(layout, inputs.capacity);

  const std::vector<std::uint8_t> raw = in.Bytes(size);
  std::string fault;
  std::vector<std::string> notes;
  (void)disc::DecodeTrackInformation(raw);
  (void)disc::DecodeDiscTracks(raw);
  (void)disc::SessionsFromFullToc(raw, raw.size() / 2, &fault);
  (void)disc::SessionsFromToc(raw, raw.size(), 3, disc::DecodeSessionInfo(raw), &fault, &notes);
  (void)disc::DecodeCdText(raw, raw.size(), &notes);
  (void)disc::DecodeCatalogueNumber(raw, &fault);
  (void)disc::DecodeIsrc(raw, 1, &fault);
  return 0;
}
