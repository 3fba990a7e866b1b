// The one wait for a request block: a manager that accepts a block may
// answer SS_PENDING and complete it later from a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "scsi/srb.h"

namespace orvane::scsi {

// Spins until the status byte leaves SS_PENDING and returns what it became.
// The byte is read afresh (acquire) on every pass: that load both sees the
// manager's store and makes the data and sense it wrote before the status
// visible. The spin yields, so that a manager's worker on the same core
// gets to finish the request.
inline std::uint8_t WaitWhilePending(std::uint8_t& status) {
  const std::atomic_ref<std::uint8_t> fresh(status);
  std::uint8_t now;
  while ((now = fresh.load(std::memory_order_acquire)) == SS_PENDING) std::this_thread::yield();
  return now;
}

}  // namespace orvane::scsi
