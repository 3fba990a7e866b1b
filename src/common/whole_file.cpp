#include "common/whole_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <fstream>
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

namespace {

std::string Why(int error) { return error != 0 ? std::generic_category().message(error) : "cannot be written"; }

}  // namespace

std::optional<std::string> WriteWholeFile(const std::filesystem::path& path, std::string_view text, bool replace) {
  std::error_code ec;
  if (!replace && std::filesystem::exists(path, ec)) return std::string(kAlreadyExists);
  const auto part = FreeNameBeside(path);
  if (!part) return "no free name for the file being written";
  // Opened by the path itself, not its narrow string: on Windows a name
  // outside the ANSI code page is reached only through its wide form.
  errno = 0;
  std::ofstream file(*part, std::ios::binary);
  if (!file) return Why(errno);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  if (!file) {
    const int saved = errno;
    std::filesystem::remove(*part, ec);
    return Why(saved);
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
