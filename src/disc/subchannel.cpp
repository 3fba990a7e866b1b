/*
 * Builds the two READ SUB-CHANNEL commands and decodes their answers into text. Both decoders
 * share one check of length, format, valid bit and characters; the ISRC one then compares the
 * track as well. The fault string is written on a bad answer but not cleared on a good one, so a
 * caller that tells the cases apart by it has to pass it in empty.
 */
#include "disc/subchannel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "disc/bytes.h"

namespace orvane::disc {

namespace {

constexpr std::uint8_t kFormatCatalogue = 0x02, kFormatIsrc = 0x03;

std::array<std::uint8_t, 10> SubChannel(std::uint8_t format, unsigned track) {
  return {0x42, 0x00, 0x40, format, 0, 0, static_cast<std::uint8_t>(track), 0, kSubChannelLength, 0};
}

// The text of `length` bytes from byte 9 when the valid bit is set and the
// answer holds the format byte, the valid bit and the text.
std::optional<std::string> Field(std::span<const std::uint8_t> answer, std::uint8_t format, std::size_t length,
                                 bool (*allowed)(unsigned char), const char* what, std::string* fault) {
  // The length field does not count the 4-byte header: a value of 20 means 24 bytes. Taking the
  // smallest of the three sizes keeps padding after a short answer from counting as sent data.
  const std::size_t told = std::size_t{Be16At(answer, 2)} + 4;
  const auto a = answer.first(std::min({told, std::size_t{kSubChannelLength}, answer.size()}));
  if (a.size() < 9 + length) {
    *fault = fmt::format("the {} answer holds {} bytes, too few for its fields", what, a.size());
    return std::nullopt;
  }
  if (a[4] != format) {
    *fault = fmt::format("the {} answer is of format {:02X}h", what, a[4]);
    return std::nullopt;
  }
  // Tested after length and format, so that a cut or foreign answer is a fault and not a disc
  // without the code.
  if (bits(a[8], 7, 7) == 0) return std::nullopt;
  std::string text(a.begin() + 9, a.begin() + 9 + static_cast<std::ptrdiff_t>(length));
  if (!std::ranges::all_of(text, allowed)) {
    *fault = fmt::format("the {} holds characters that do not belong in it", what);
    return std::nullopt;
  }
  return text;
}

bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool LetterOrDigit(unsigned char c) { return Digit(c) || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::array<std::uint8_t, 10> CatalogueNumberCdb() { return SubChannel(kFormatCatalogue, 0); }
std::array<std::uint8_t, 10> IsrcCdb(unsigned track) { return SubChannel(kFormatIsrc, track); }

std::optional<std::string> DecodeCatalogueNumber(std::span<const std::uint8_t> answer, std::string* fault) {
  return Field(answer, kFormatCatalogue, 13, Digit, "catalogue number", fault);
}

std::optional<std::string> DecodeIsrc(std::span<const std::uint8_t> answer, unsigned track, std::string* fault) {
  auto isrc = Field(answer, kFormatIsrc, 12, LetterOrDigit, fmt::format("track {} ISRC", track).c_str(), fault);
  // Compared only once there is text, so an answer with its valid bit clear gives no fault
  // whatever track it names.
  if (isrc && ByteAt(answer, 6) != track) {
    *fault = fmt::format("the track {} ISRC answer is for track {}", track, ByteAt(answer, 6));
    return std::nullopt;
  }
  return isrc;
}

}  // namespace orvane::disc
