#include "scsi/linux/held_nodes.h"

#include <utility>
#include <vector>

namespace orvane::scsi {

HeldNodes::HeldNodes(SgSystem& system, std::chrono::milliseconds hold) : system_(system), hold_(hold) {}

HeldNodes::~HeldNodes() {
  if (closer_.joinable()) {
    closer_.request_stop();
    closer_.join();
  }
  for (const auto& [device, held] : held_) system_.Close(held.node.fd);
}

std::optional<HeldNodes::Node> HeldNodes::Take(const Key& device) {
  std::lock_guard lock(mutex_);
  const auto it = held_.find(device);
  if (it == held_.end()) return std::nullopt;
  const Node node = it->second.node;
  held_.erase(it);
  return node;
}

void HeldNodes::GiveBack(const Key& device, Node node) {
  if (hold_.count() <= 0) {
    system_.Close(node.fd);
    return;
  }
  int older = -1;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    wake = std::exchange(closerWaitsForANode_, false);
    auto [it, inserted] = held_.try_emplace(device, Held{node, true});
    if (!inserted) {
      older = it->second.node.fd;
      it->second = Held{node, true};
    }
    // The thread that closes idle nodes starts with the first node held.
    if (!closer_.joinable()) closer_ = std::jthread([this](std::stop_token stop) { CloseIdle(stop); });
  }
  // Only a closing thread that waits for a node is woken; one that waits
  // for its next look is not (each command of a scan waking it would cost
  // two thread switches and two system calls).
  if (wake) changed_.notify_one();
  if (older >= 0) system_.Close(older);
}

void HeldNodes::CloseIdle(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (held_.empty()) {
      closerWaitsForANode_ = true;
      changed_.wait(lock, stop, [this] { return !held_.empty(); });
      closerWaitsForANode_ = false;
      continue;
    }
    changed_.wait_for(lock, stop, hold_, [] { return false; });
    std::vector<int> idle;
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->second.used) {
        it->second.used = false;
        ++it;
      } else {
        idle.push_back(it->second.node.fd);
        it = held_.erase(it);
      }
    }
    if (idle.empty()) continue;
    lock.unlock();
    for (int fd : idle) system_.Close(fd);
    lock.lock();
  }
}

}  // namespace orvane::scsi
