// The real Windows calls of windows_calls.h.
#include <windows.h>

#include "scsi/windows/windows_calls.h"

namespace orvane::scsi::windows {

unsigned WindowsDirectory(char* buffer, unsigned size) { return ::GetWindowsDirectoryA(buffer, size); }

std::string SystemDirectory() {
  std::string directory(MAX_PATH, '\0');
  UINT length = ::GetSystemDirectoryA(directory.data(), static_cast<UINT>(directory.size()));
  if (length >= directory.size()) {  // too small: length is the size needed, NUL included
    directory.resize(length);
    length = ::GetSystemDirectoryA(directory.data(), static_cast<UINT>(directory.size()));
    if (length >= directory.size()) return {};
  }
  directory.resize(length);
  return directory;
}

std::optional<OsVersion> QueryOsVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  // Only the platform id is read, which every Windows version reports truly:
  // the version numbers a program without a compatibility manifest sees are
  // held at 6.2, which does not matter here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExA(&info)) return std::nullopt;
#pragma GCC diagnostic pop
  OsVersion version;
  version.major = info.dwMajorVersion;
  version.minor = info.dwMinorVersion;
  version.build = info.dwBuildNumber;
  version.platformId = info.dwPlatformId;
  static_assert(sizeof info.szCSDVersion == sizeof version.servicePack);
  for (std::size_t i = 0; i < version.servicePack.size(); ++i) version.servicePack[i] = info.szCSDVersion[i];
  return version;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

// GetProcAddress hands every entry point back as one generic function
// pointer type; the cast goes through void (*)(), the type that stands for
// "any function" and that casts to the real type without a warning.
template <typename Fn>
Fn EntryPoint(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace

std::optional<AspiEntryPoints> LoadAspiEntryPoints(const std::string& path) {
  HMODULE module = ::LoadLibraryA(path.c_str());
  if (module == nullptr) return std::nullopt;
  AspiEntryPoints entry;
  entry.supportInfo = EntryPoint<SupportInfoFn>(module, "GetASPI32SupportInfo");
  entry.sendCommand = EntryPoint<SendCommandFn>(module, "SendASPI32Command");
  if (entry.supportInfo == nullptr || entry.sendCommand == nullptr) {
    ::FreeLibrary(module);
    return std::nullopt;
  }
  // Never freed: a manager may complete requests late from threads of its
  // own, and the program is bound to it for the rest of its run.
  return entry;
}

}  // namespace orvane::scsi::windows
