/*
 * Implements the Win32 interface on the plain functions of windows_calls.h, checking arguments
 * before each call that needs it and translating the results.
 */
#include "scsi/windows/windows_platform.h"

#include <algorithm>
#include <string>

#include "scsi/windows/windows_calls.h"

namespace orvane::scsi {

unsigned WindowsWin32::GetWindowsDirectoryA(char* buffer, unsigned size) {
  return windows::WindowsDirectory(buffer, size);
}

bool WindowsWin32::GetVersionExA(OSVERSIONINFOA* info) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return false;
  const auto version = windows::QueryOsVersion();
  if (!version) return false;
  // Reached only after the query succeeded, so a failed call leaves info as it was.
  info->dwMajorVersion = version->major;
  info->dwMinorVersion = version->minor;
  info->dwBuildNumber = version->build;
  info->dwPlatformId = version->platformId;
  std::copy(version->servicePack.begin(), version->servicePack.end(), info->szCSDVersion);
  return true;
}

bool WindowsWin32::FileExists(std::string_view path) {
  // c_str() would end at the NUL, so "a\0b" would test "a".
  if (path.find('\0') != std::string_view::npos) return false;
  return windows::IsFile(std::string(path));
}

}  // namespace orvane::scsi
