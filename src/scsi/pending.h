// The one wait for a request block: a manager that accepts a block may
// answer SS_PENDING and complete it later from a thread of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "scsi/srb.h"

namespace orvane::scsi {

// Passes of the wait that only give the core away (yield) before it sleeps:
// a manager that completes a block on another thread at once is seen
// within microseconds, as by a tight loop.
inline constexpr unsigned kPendingSpinPasses = 64;
// The first sleep, doubled at every pass after it, up to the longest.
inline constexpr std::chrono::microseconds kPendingFirstSleep{16};
inline constexpr std::chrono::microseconds kPendingLongestSleep{1000};

// How long the wait sleeps after its pass number `pass` (from 0) found the
// block still pending; zero: it yields instead. A request a drive takes
// 50 ms over costs some 60 wake-ups, not a core.
constexpr std::chrono::microseconds PendingPause(unsigned pass) {
  if (pass < kPendingSpinPasses) return std::chrono::microseconds{0};
  const unsigned doublings = std::min(pass - kPendingSpinPasses, 16u);
  return std::min(kPendingFirstSleep * (1u << doublings), kPendingLongestSleep);
}

// Waits until the status byte leaves SS_PENDING and returns what it became.
// The byte is read afresh (acquire) on every pass: that load both sees the
// manager's store and makes the data and sense it wrote before the status
// visible. Between passes pause(pass) is called: by default a yield for the
// first passes, then a sleep that grows to at most a millisecond.
template <typename Pause>
std::uint8_t WaitWhilePending(std::uint8_t& status, Pause&& pause) {
  const std::atomic_ref<std::uint8_t> fresh(status);
  std::uint8_t now;
  for (unsigned pass = 0; (now = fresh.load(std::memory_order_acquire)) == SS_PENDING; ++pass) pause(pass);
  return now;
}

inline std::uint8_t WaitWhilePending(std::uint8_t& status) {
  return WaitWhilePending(status, [](unsigned pass) {
    const auto time = PendingPause(pass);
    if (time.count() == 0) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(time);
    }
  });
}

}  // namespace orvane::scsi
