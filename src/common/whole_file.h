// A file written whole or not at all: the text goes to a file of our own
// beside it, which is then renamed over it, so that a reader never sees half
// a file and a failure leaves what was there before.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A name of our own beside path that does not exist yet.
std::optional<std::filesystem::path> FreeNameBeside(const std::filesystem::path& path);

inline constexpr std::string_view kAlreadyExists = "already exists";

// Writes text to path whole, replacing an existing file only when replace
// is set; the reason on failure (kAlreadyExists for a file that is there).
std::optional<std::string> WriteWholeFile(const std::filesystem::path& path, std::string_view text, bool replace);

}  // namespace orvane
