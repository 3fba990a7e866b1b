#include "disc/cd_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "disc/bytes.h"

namespace orvane::disc {

namespace {

constexpr std::size_t kPackBytes = 18, kTextBytes = 12;
constexpr std::uint8_t kTitle = 0x80, kPerformer = 0x81, kSizeInfo = 0x8F;
constexpr unsigned kLastTrack = 99;
// Character codes of the size information pack's first byte.
constexpr std::uint8_t kIso8859_1 = 0x00, kAscii = 0x01;

// The strings of one pack type, in the packs' order.
class Strings {
 public:
  explicit Strings(std::map<unsigned, std::string>& out) : out_(out) {}

  void Add(std::span<const std::uint8_t> pack, bool followsLast) {
    std::size_t at = 4;
    if (!followsLast) {
      // The pack before this one was lost: its string's beginning with it.
      track_ = bits(pack[1], 6, 0);
      text_.clear();
      if (bits(pack[3], 3, 0) != 0) {
        while (at < 4 + kTextBytes && pack[at] != 0) ++at;
        if (at == 4 + kTextBytes) {
          skipping_ = true;
          return;
        }
        ++at;
        ++track_;
      }
      skipping_ = false;
    } else if (skipping_) {
      while (at < 4 + kTextBytes && pack[at] != 0) ++at;
      if (at == 4 + kTextBytes) return;
      ++at;
      ++track_;
      skipping_ = false;
    }
    for (; at < 4 + kTextBytes; ++at) {
      if (pack[at] != 0) {
        text_ += static_cast<char>(pack[at]);
        continue;
      }
      Finish();
    }
  }

  // Text still waiting for its NUL at the end of the packs.
  bool Unfinished() const { return !text_.empty(); }

 private:
  void Finish() {
    if (track_ <= kLastTrack) {
      if (text_ == "\t") {
        if (const auto before = out_.find(track_ - 1); track_ > 0 && before != out_.end())
          out_[track_] = before->second;
      } else if (!text_.empty()) {
        out_[track_] = text_;
      }
    }
    text_.clear();
    ++track_;
  }

  std::map<unsigned, std::string>& out_;
  unsigned track_ = 0;
  std::string text_;
  bool skipping_ = false;
};

}  // namespace

std::array<std::uint8_t, 10> CdTextCdb(std::uint16_t allocation) {
  return {0x43, 0x00, 0x05, 0, 0, 0, 0, static_cast<std::uint8_t>(allocation >> 8),
          static_cast<std::uint8_t>(allocation), 0};
}

std::uint16_t CdTextCrc(std::span<const std::uint8_t> pack) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < 16 && i < pack.size(); ++i) {
    crc ^= static_cast<std::uint16_t>(pack[i] << 8);
    for (int b = 0; b < 8; ++b) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<std::uint16_t>(~crc);
}

CdText DecodeCdText(std::span<const std::uint8_t> answer, std::size_t allocation, std::vector<std::string>* notes) {
  CdText out;
  if (answer.size() < 4) return out;
  const std::size_t told = std::size_t{Be16At(answer, 0)} + 2;
  const std::size_t sent = std::min({told, allocation, answer.size()});
  if (told < 4 || (told - 4) % kPackBytes != 0) {
    // QEMU's ATAPI drive, for one, answers every format with the TOC.
    notes->push_back("the CD-Text answer is not made of 18-byte packs");
    return out;
  }
  if (told > sent) notes->push_back(fmt::format("the CD-Text says it holds {} bytes, the answer {}", told, sent));

  std::vector<std::span<const std::uint8_t>> packs;
  std::size_t dropped = 0;
  for (std::size_t at = 4; at + kPackBytes <= sent; at += kPackBytes) {
    const auto pack = answer.subspan(at, kPackBytes);
    if (bits(pack[3], 6, 4) != 0) continue;  // another language's block
    if (CdTextCrc(pack) != Be16At(pack, 16)) {
      ++dropped;
      continue;
    }
    packs.push_back(pack);
  }
  if (dropped > 0) notes->push_back(fmt::format("{} CD-Text pack(s) failed their CRC and were left out", dropped));

  std::optional<std::uint8_t> code;
  bool doubleByte = false;
  for (const auto& p : packs) {
    doubleByte = doubleByte || bits(p[3], 7, 7) != 0;
    if (p[0] == kSizeInfo && bits(p[1], 6, 0) == 0) code = p[4];  // the first size pack's first byte
  }
  if (doubleByte || (code && *code != kIso8859_1 && *code != kAscii)) {
    notes->push_back(fmt::format("the CD-Text is in a double-byte code ({:02X}h) and is not shown",
                                 code.value_or(0x80)));
    return out;
  }

  for (const std::uint8_t type : {kTitle, kPerformer}) {
    Strings strings(type == kTitle ? out.titles : out.performers);
    std::optional<std::uint8_t> lastSequence;
    for (const auto& p : packs) {
      if (p[0] != type) continue;
      strings.Add(p, lastSequence && static_cast<std::uint8_t>(*lastSequence + 1) == p[2]);
      lastSequence = p[2];
    }
    if (strings.Unfinished())
      notes->push_back(fmt::format("the CD-Text's last {} has no end", type == kTitle ? "title" : "performer"));
  }
  return out;
}

}  // namespace orvane::disc
