// The installation check's three Windows calls, made for real: the Windows
// directory, the platform id and the file test.
#pragma once

#include <string_view>

#include "scsi/win32.h"

namespace orvane::scsi {

class WindowsWin32 final : public Win32 {
 public:
  unsigned GetWindowsDirectoryA(char* buffer, unsigned size) override;
  // Fails, as Windows does, when dwOSVersionInfoSize is not the structure's size.
  bool GetVersionExA(OSVERSIONINFOA* info) override;
  // False for a path holding a NUL: no file has such a name.
  bool FileExists(std::string_view path) override;
};

}  // namespace orvane::scsi
