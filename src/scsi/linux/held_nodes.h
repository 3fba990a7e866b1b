// Device nodes kept open for a moment after a read.
//
// Opening an sg node costs more than a read does: the kernel allocates the
// node's reserved buffer on every open and frees it on close, and the
// manager looks the device up in sysfs before it opens. A read scan sends
// thousands of READ(10)s one right after another, so the node of a read is
// kept open after it and used again by the next read of the same device, if
// that comes soon. A thread of its own looks at the held nodes once every
// hold time and closes each that was not used since it last looked: a node
// stays open between one and two hold times after its last read, and an
// idle program holds none, so a burning program that wants a node for
// itself (O_EXCL) is kept waiting at most that long. The reads' own way
// reads no clock: where the machine's timer cannot be read from user space
// each reading is a system call.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "scsi/linux/sg_system.h"

namespace orvane::scsi {

// How long a node stays open after its read, at least. The reads of a scan
// follow each other within microseconds, or the milliseconds its progress
// line takes to draw.
inline constexpr std::chrono::milliseconds kHoldNodeOpen{20};

class HeldNodes {
 public:
  // The device's H:C:T:L.
  using Key = std::array<long, 4>;
  // An open node, and the bytes its reserved buffer carries (how much one
  // command may move without the kernel building a buffer for it).
  struct Node {
    int fd = -1;
    std::uint32_t reserved = 0;
  };

  // hold 0: every node is closed as soon as it is given back.
  HeldNodes(SgSystem& system, std::chrono::milliseconds hold);
  ~HeldNodes();  // closes every node still held
  HeldNodes(const HeldNodes&) = delete;
  HeldNodes& operator=(const HeldNodes&) = delete;

  // The node held open for the device, now the caller's; nullopt when none is.
  std::optional<Node> Take(const Key& device);
  // The node goes back to be held for the device, or closed at once with a
  // hold of 0. A device that already has one held (a second thread sending
  // to it) keeps the newer.
  void GiveBack(const Key& device, Node node);

 private:
  struct Held {
    Node node;
    bool used;  // given back since the closing thread last looked
  };
  void CloseIdle(std::stop_token stop);

  SgSystem& system_;
  const std::chrono::milliseconds hold_;
  std::mutex mutex_;  // guards what follows up to closer_, and its start
  std::condition_variable_any changed_;
  std::map<Key, Held> held_;
  bool closerWaitsForANode_ = false;  // the closing thread waits for held_ to fill
  std::jthread closer_;  // last: stopped and joined before the table goes
};

}  // namespace orvane::scsi
