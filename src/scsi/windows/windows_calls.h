// The Windows calls behind the platform and the ASPI library, as plain
// functions over our own types. Only windows_calls_windows.cpp includes
// <windows.h>; everything else includes this.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::scsi::windows {

// GetWindowsDirectoryA: the directory and a NUL in buffer; its length, the
// size needed when buffer is too small, or 0.
unsigned WindowsDirectory(char* buffer, unsigned size);

// GetSystemDirectoryA, or "" when it cannot be had.
std::string SystemDirectory();

struct OsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  std::uint32_t platformId = 0;
  std::array<char, 128> servicePack{};
};
// GetVersionExA, or nothing when it fails.
std::optional<OsVersion> QueryOsVersion();

// GetFileAttributesA: true when path names a file, not a directory.
bool IsFile(const std::string& path);

// The two entry points of an ASPI manager library.
using SupportInfoFn = std::uint32_t (*)();
using SendCommandFn = std::uint32_t (*)(void*);
struct AspiEntryPoints {
  SupportInfoFn supportInfo = nullptr;
  SendCommandFn sendCommand = nullptr;
};
// LoadLibraryA(path) and GetProcAddress of GetASPI32SupportInfo and
// SendASPI32Command. Nothing when the library does not load or lacks either
// (it is then freed again). A library that is bound stays loaded until the
// process ends.
std::optional<AspiEntryPoints> LoadAspiEntryPoints(const std::string& path);

}  // namespace orvane::scsi::windows
