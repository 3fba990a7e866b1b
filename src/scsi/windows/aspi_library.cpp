/*
 * Resolves the entry points first and builds the manager only from a successful lookup.
 */
#include "scsi/windows/aspi_library.h"

namespace orvane::scsi {

std::unique_ptr<AspiLibrary> AspiLibrary::Load(const std::string& path) {
  const auto entry = windows::LoadAspiEntryPoints(path);
  if (!entry) return nullptr;
  return std::make_unique<AspiLibrary>(*entry);
}

}  // namespace orvane::scsi
