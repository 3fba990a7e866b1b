#include "common/whole_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace orvane {

std::optional<std::filesystem::path> FreeNameBeside(const std::filesystem::path& path) {
  std::random_device random;
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path part = path;
    part += fmt::format(".{:08x}.part", random());
    if (!std::filesystem::exists(part, ec)) return part;
  }
  return std::nullopt;
}


std::optional<std::string> WriteWholeFile(const std::filesystem::path& path, std::string_view text, bool replace) {
  std::error_code ec;
  if (!replace && std::filesystem::exists(path, ec)) return std::string(kAlreadyExists);
  const auto part = FreeNameBeside(path);
  if (!part) return "no free name for the file being written";
  errno = 0;
  std::FILE* file = std::fopen(part->string().c_str(), "wb");
  if (!file) return std::generic_category().message(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int saved = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::filesystem::remove(*part, ec);
    return std::generic_category().message(written ? errno : saved);
  }
  if (!replace && std::filesystem::exists(path, ec)) {
    std::filesystem::remove(*part, ec);
    return std::string(kAlreadyExists);
  }
  std::filesystem::rename(*part, path, ec);
  if (ec) {
    const std::string why = ec.message();
    std::filesystem::remove(*part, ec);
    return why;
  }
  return std::nullopt;
}

}  // namespace orvane
