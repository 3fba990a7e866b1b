// Which ASPI manager a Windows program binds. An installed manager is used
// when the installation check passes over the real Windows directory and its
// library, wnaspi32.dll in the system folder, loads with both entry points.
// Otherwise (no manager installed, an incomplete one, or a library that does
// not load) the caller binds the built-in pass-through layer in its place.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "scsi/win32.h"
#include "scsi/wnaspi32.h"

namespace orvane::scsi {

// "<systemDirectory>\wnaspi32.dll"; a root ("C:\") already ends in a backslash.
std::string AspiLibraryPath(const std::string& systemDirectory);

using AspiLoader = std::function<std::unique_ptr<Wnaspi32>(const std::string& path)>;

// The installed manager's library as load gives it, or nullptr. load is only
// asked when the check passes and the system directory is known.
std::unique_ptr<Wnaspi32> BindInstalledAspi(Win32& platform, const std::string& systemDirectory,
                                            const AspiLoader& load);

}  // namespace orvane::scsi
