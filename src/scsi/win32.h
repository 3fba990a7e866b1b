// The few Windows calls the installation check makes, as an interface of our
// own: the simulated bus answers them from its description, the Linux build
// from a platform that has no Windows directory at all, the Windows build
// with the real calls. The constants carry names of our own, not those of
// <windows.h> (MAX_PATH, VER_PLATFORM_WIN32_NT, ...), which are macros there:
// so this header may meet the Windows headers in a *_windows.cpp file.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane::scsi {

// OSVERSIONINFOA.dwPlatformId (VER_PLATFORM_WIN32s, ...), and MAX_PATH.
inline constexpr std::uint32_t kVerPlatformWin32s = 0;
inline constexpr std::uint32_t kVerPlatformWin32Windows = 1;
inline constexpr std::uint32_t kVerPlatformWin32Nt = 2;
inline constexpr unsigned kMaxPath = 260;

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
