// Device text is single-byte: each byte is the Latin-1 character of the same
// value. These convert it to and from UTF-8 for JSON and for the window,
// and make it printable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Each byte becomes the Unicode character of the same value, in UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

// The inverse; nullopt when the text is not valid UTF-8 or holds a
// character above U+00FF. On failure, *badCodePoint (when given) names the
// first offending character, or is set to -1 for malformed UTF-8.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8, long* badCodePoint = nullptr);

// Device text as it is shown, on a terminal and in a window alike:
// printable characters in UTF-8, control bytes shown as \xNN, so that they
// cannot act on the terminal or the text area.
std::string PrintableText(std::string_view latin1);

}  // namespace orvane
