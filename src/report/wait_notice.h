// The line that tells the person at a terminal what the report is waiting
// for when a drive is slow to answer: spinning a disc up, reading a scratched
// one, or running into its own timeout can take seconds, and without it the
// tool looks hung.
//
// WaitNotice is a manager that passes every call on to another one. For each
// SCSI command it starts a clock; when the drive has not answered once the
// threshold has passed, a watcher thread shows one line such as
//   Waiting for [1:0] (READ CAPACITY)…
// and takes it away as soon as the answer comes. An answer within the
// threshold shows nothing at all. How the line is drawn is the caller's
// (the report tool's status line, which it shares with the scan's progress
// and which takes it away around every report).
//
// A command that the manager completes later, from another thread, is waited
// for inside SendASPI32Command, as the program would straight after sending
// it: the block is released as soon as the program has read the answer, so
// the end of the wait has to be seen here, while the block still lives. The
// watcher never touches a block; it sees only the text of the line and when
// the command began, under a lock.
//
// Drives inspected or watched at the same time each have a command
// outstanding: the line names every drive whose command has waited past the
// threshold, in the order the commands were sent,
//   Waiting for [1:0] (READ CAPACITY), [2:0] (READ DISC INFORMATION)…
// and is shown anew as each is answered.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "scsi/srb.h"
#include "scsi/wnaspi32.h"

namespace orvane::report {

// How long a drive may take before the line appears.
inline constexpr std::chrono::milliseconds kWaitNoticeThreshold{1000};

// The line for one command: the drive as the drop-down list shows it, and the
// command by its name.
std::string WaitingText(const scsi::SRB_ExecSCSICmd& block);

class WaitNotice final : public scsi::Wnaspi32 {
 public:
  // Shows the line's text in place of the one before (empty: no line), from
  // the watcher thread or from the thread that sends the commands, never
  // from both at once.
  using Show = std::function<void(std::string_view)>;
  // The time now, on the steady clock; the tests give one they set.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  WaitNotice(scsi::Wnaspi32& aspi, Show show,
             std::chrono::steady_clock::duration threshold = kWaitNoticeThreshold,
             Clock now = std::chrono::steady_clock::now);
  // Stops the watcher. A line still shown is taken away first.
  ~WaitNotice() override;
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

  std::uint32_t GetASPI32SupportInfo() override { return aspi_.GetASPI32SupportInfo(); }
  std::uint32_t SendASPI32Command(void* srb) override;

 private:
  struct Outstanding {
    std::string what;  // "[1:0] (READ CAPACITY)"
    std::chrono::steady_clock::time_point sent;
  };
  std::uint64_t Begin(std::string what);
  void End(std::uint64_t id);
  void Watch();
  // The line for the commands waiting past the threshold; empty when none.
  std::string LineLocked(std::chrono::steady_clock::time_point now) const;
  void ShowLocked(std::string text);
  void ClearLocked();

  scsi::Wnaspi32& aspi_;
  Show show_;
  const std::chrono::steady_clock::duration threshold_;
  const Clock now_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::uint64_t, Outstanding> outstanding_;  // sent and not yet answered, by the order sent
  std::uint64_t next_ = 0;
  std::string text_;  // the line shown; empty: none
  std::thread watcher_;
};

}  // namespace orvane::report
