#include "common/latin1.h"

#include <fmt/format.h>

#include <cstdint>

namespace orvane {

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::optional<std::string> Utf8ToLatin1(std::string_view utf8, long* badCodePoint) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    long cp = -1;
    std::size_t len = 1;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      len = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      len = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1 && i + len <= utf8.size()) {
      cp = lead & (0x7F >> len);
      for (std::size_t k = 1; k < len && cp >= 0; ++k) {
        const auto cont = static_cast<std::uint8_t>(utf8[i + k]);
        cp = (cont & 0xC0) == 0x80 ? (cp << 6) | (cont & 0x3F) : -1;
      }
    }
    if (cp < 0 || cp > 0xFF) {
      if (badCodePoint) *badCodePoint = cp;
      return std::nullopt;
    }
    out += static_cast<char>(cp);
    i += len;
  }
  return out;
}

std::string PrintableText(std::string_view latin1) {
  std::string out;
  for (char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += Latin1ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

}  // namespace orvane
