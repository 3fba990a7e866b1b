// The few Windows calls the installation check makes, as an interface of our
// own: the simulated bus answers them from its description, the Linux build
// from a platform that has no Windows directory at all.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane::scsi {

inline constexpr std::uint32_t VER_PLATFORM_WIN32s = 0;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;
inline constexpr unsigned MAX_PATH = 260;

struct OSVERSIONINFOA {
  std::uint32_t dwOSVersionInfoSize;
  std::uint32_t dwMajorVersion;
  std::uint32_t dwMinorVersion;
  std::uint32_t dwBuildNumber;
  std::uint32_t dwPlatformId;
  char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

class Win32 {
 public:
  virtual ~Win32() = default;
  // Writes the Windows directory and a NUL into buffer; returns its length
  // without the NUL, or the size needed when the buffer is too small, or 0.
  virtual unsigned GetWindowsDirectoryA(char* buffer, unsigned size) = 0;
  // Fills info (dwOSVersionInfoSize must be set by the caller).
  virtual bool GetVersionExA(OSVERSIONINFOA* info) = 0;
  // True when a file, not a directory, exists at path.
  virtual bool FileExists(std::string_view path) = 0;
};

}  // namespace orvane::scsi
