// The window's caption and the application title (the taskbar's name for the
// program and the caption of its error box), for both windows.
#pragma once

#include <string_view>

#include "common/version.h"

namespace orvane::app {

inline constexpr std::string_view kCaption = " Orvane v" ORVANE_VERSION;
inline constexpr std::string_view kApplicationTitle = "Orvane";

}  // namespace orvane::app
