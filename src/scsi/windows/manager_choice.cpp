/*
 * Decides whether a load is tried at all; the loader's own nullptr passes through unchanged.
 */
#include "scsi/windows/manager_choice.h"

#include "scsi/aspi.h"

namespace orvane::scsi {

std::string AspiLibraryPath(const std::string& systemDirectory) {
  std::string path = systemDirectory;
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + "wnaspi32.dll";
}

std::unique_ptr<Wnaspi32> BindInstalledAspi(Win32& platform, const std::string& systemDirectory,
                                            const AspiLoader& load) {
  // An empty directory would make the path a bare "wnaspi32.dll", naming no folder.
  if (systemDirectory.empty() || !CheckAspiInstalled(platform)) return nullptr;
  return load(AspiLibraryPath(systemDirectory));
}

}  // namespace orvane::scsi
