// The rig's memory figures on Windows: the C run-time's heap, walked block
// by block, and the process's working set.
#include <malloc.h>
#include <windows.h>
#include <psapi.h>

#include <cstddef>

// Declared in rig.h, which is not included: the Windows headers' macros
// (MAX_PATH, VER_PLATFORM_WIN32_NT) would collide with the names the ASPI
// layer declares for itself.
namespace orvane::hardening {

std::size_t HeapInUse();
std::size_t ResidentBytes();

std::size_t HeapInUse() {
  std::size_t used = 0;
  _HEAPINFO entry{};
  while (_heapwalk(&entry) == _HEAPOK)
    if (entry._useflag == _USEDENTRY) used += entry._size;
  return used;
}

std::size_t ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

}  // namespace orvane::hardening
