// UTF-8, the text of the program's heart, to and from UTF-16, the text of
// Windows' W functions. Invalid UTF-8 comes out as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace orvane::window_win32 {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace orvane::window_win32
