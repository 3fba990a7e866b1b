#include "report/wait_notice.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "scsi/opcodes.h"
#include "scsi/pending.h"

namespace orvane::report {

namespace {

std::string CommandName(const scsi::SRB_ExecSCSICmd& block) {
  switch (block.CDBByte[0]) {
    case scsi::TEST_UNIT_READY: return "TEST UNIT READY";
    case scsi::INQUIRY: return "INQUIRY";
    case scsi::READ_CAPACITY: return "READ CAPACITY";
    case scsi::READ_10: return "READ(10)";
    case scsi::READ_12: return "READ(12)";
    case scsi::READ_DISC_INFORMATION: return "READ DISC INFORMATION";
    case scsi::READ_TOC_PMA_ATIP: return "READ TOC/PMA/ATIP";
    case scsi::GET_EVENT_STATUS_NOTIFICATION: return "GET EVENT STATUS NOTIFICATION";
    case scsi::GET_CONFIGURATION: return "GET CONFIGURATION";
    case scsi::READ_DISC_STRUCTURE: return "READ DISC STRUCTURE";
    case scsi::GET_PERFORMANCE: return "GET PERFORMANCE";
    case scsi::MODE_SENSE_10: return "MODE SENSE(10)";
    default: return fmt::format("command {:02X}h", block.CDBByte[0]);
  }
}

}  // namespace

std::string WaitingText(const scsi::SRB_ExecSCSICmd& block) {
  return fmt::format("Waiting for [{}:{}] ({})\u2026", block.SRB_HaId, block.SRB_Target, CommandName(block));
}

WaitNotice::WaitNotice(scsi::Wnaspi32& aspi, Show show, std::chrono::steady_clock::duration threshold, Clock now)
    : aspi_(aspi),
      show_(std::move(show)),
      threshold_(threshold),
      now_(std::move(now)),
      watcher_([this] { Watch(); }) {}

WaitNotice::~WaitNotice() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    ClearLocked();
  }
  changed_.notify_all();
  watcher_.join();
}

std::uint32_t WaitNotice::SendASPI32Command(void* srb) {
  // No block: nothing to wait for, and the answer every manager gives.
  if (srb == nullptr) return scsi::SS_INVALID_SRB;
  if (static_cast<std::uint8_t*>(srb)[0] != scsi::SC_EXEC_SCSI_CMD) return aspi_.SendASPI32Command(srb);
  auto& block = *static_cast<scsi::SRB_ExecSCSICmd*>(srb);
  const std::uint64_t id = Begin(fmt::format("[{}:{}] ({})", block.SRB_HaId, block.SRB_Target, CommandName(block)));
  // Ends the wait also when the manager throws.
  struct Ending {
    WaitNotice& notice;
    std::uint64_t id;
    ~Ending() { notice.End(id); }
  } ending{*this, id};
  const std::uint32_t result = aspi_.SendASPI32Command(srb);
  // The line stays until the command has ended, not only been accepted.
  scsi::WaitWhilePending(block.SRB_Status);
  return result;
}

std::uint64_t WaitNotice::Begin(std::string what) {
  std::uint64_t id = 0;
  {
    const std::lock_guard lock(mutex_);
    id = next_++;
    const auto now = now_();
    outstanding_[id] = {std::move(what), now};
    // No time at all: the line goes out with the command.
    if (threshold_ <= std::chrono::steady_clock::duration::zero()) {
      ClearLocked();
      ShowLocked(LineLocked(now));
    }
  }
  changed_.notify_all();
  return id;
}

void WaitNotice::End(std::uint64_t id) {
  {
    const std::lock_guard lock(mutex_);
    outstanding_.erase(id);
    // Gone as soon as the answer came; the watcher names the drives still
    // waiting, if any, anew.
    ClearLocked();
  }
  changed_.notify_all();
}

std::string WaitNotice::LineLocked(std::chrono::steady_clock::time_point now) const {
  std::string drives;
  for (const auto& [id, command] : outstanding_) {
    if (now - command.sent < threshold_) continue;
    if (!drives.empty()) drives += ", ";
    drives += command.what;
  }
  return drives.empty() ? std::string() : "Waiting for " + drives + "\u2026";
}

void WaitNotice::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = now_();
    const std::string line = LineLocked(now);
    if (line != text_) {
      ClearLocked();
      if (!line.empty()) ShowLocked(line);
    }
    // The next command to cross the threshold, if any is still below it.
    // How long each has been out is read by the clock it was sent by; the
    // rest of the threshold is waited for as a duration, which any clock
    // agrees on.
    std::optional<std::chrono::steady_clock::duration> next;
    for (const auto& [id, command] : outstanding_) {
      const auto waited = now - command.sent;
      if (waited < threshold_ && (!next || threshold_ - waited < *next)) next = threshold_ - waited;
    }
    if (next) {
      changed_.wait_for(lock, *next);
    } else {
      changed_.wait(lock);
    }
  }
}

void WaitNotice::ShowLocked(std::string text) {
  text_ = std::move(text);
  show_(text_);
}

void WaitNotice::ClearLocked() {
  if (text_.empty()) return;
  text_.clear();
  show_({});
}

}  // namespace orvane::report
