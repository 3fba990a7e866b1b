// The window's caption and the application title (the taskbar's name for the
// program and the caption of its error box). Apart from handlers.h, so that
// a window made with the Windows headers, which must not meet the program's
// own Windows declarations, can use them too.
#pragma once

#include <string_view>

namespace orvane::app {

inline constexpr std::string_view kCaption = " Orvane v1.3";
inline constexpr std::string_view kApplicationTitle = "Orvane";

}  // namespace orvane::app
