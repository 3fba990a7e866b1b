// An ASPI manager over a simulated bus, for tests, demos and users without a
// drive. It answers the two entry points and the three Windows calls of the
// installation check from a BusDescription, and records every block it is
// sent so that tests can look at the fields. A device's replies to each kind
// of command are given in turn, the last one repeating (see Replies).
//
// SC_EXEC_SCSI_CMD completes before SendASPI32Command returns, except for a
// device or a reply with a delay: then the call returns with SS_PENDING and
// a worker thread of the manager's own writes the data, the sense bytes
// and, last, with release ordering, the status, once the delay is over.
// Commands may be sent from several threads at once (one per drive); each
// late answer is given at its own time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "scsi/sim/bus_description.h"
#include "scsi/srb.h"
#include "scsi/win32.h"
#include "scsi/wnaspi32.h"

namespace orvane::scsi {

class SimulatedManager final : public Wnaspi32, public Win32 {
 public:
  explicit SimulatedManager(BusDescription bus);
  ~SimulatedManager() override;
  SimulatedManager(const SimulatedManager&) = delete;
  SimulatedManager& operator=(const SimulatedManager&) = delete;

  std::uint32_t GetASPI32SupportInfo() override;
  std::uint32_t SendASPI32Command(void* srb) override;

  unsigned GetWindowsDirectoryA(char* buffer, unsigned size) override;
  bool GetVersionExA(OSVERSIONINFOA* info) override;
  bool FileExists(std::string_view path) override;

  // Every block sent, as its bytes were when it was handed over (the form's
  // size: 60, 12 or 80 bytes).
  const std::vector<std::vector<std::uint8_t>>& Sent() const { return sent_; }
  // Whether blocks are recorded (they are from construction on). A program
  // that runs on the simulated bus turns it off: the record grows with every
  // request and nobody reads it there.
  void RecordSent(bool on) { recording_ = on; }
  // Only the SC_EXEC_SCSI_CMD blocks among them.
  std::vector<SRB_ExecSCSICmd> SentCommands() const;
  void ClearSent() { sent_.clear(); }

  // From now on every SC_EXEC_SCSI_CMD completes late, from the worker
  // thread, after a random delay of 0 to maxDelayUs microseconds.
  void CompleteLate(std::uint32_t maxDelayUs, std::uint32_t seed);

  const BusDescription& Bus() const { return bus_; }

 private:
  struct Job {
    SRB_ExecSCSICmd* srb;
    const Reply* reply;
    std::shared_ptr<const Reply> owned;  // a reply made for this command alone
  };
  void Record(const std::uint8_t* begin, const std::uint8_t* end) {
    std::lock_guard lock(mutex_);
    if (recording_) sent_.emplace_back(begin, end);
  }
  bool ValidAdapter(std::uint8_t ha) const;
  // SS_COMP with the device, SS_INVALID_HA or SS_NO_DEVICE.
  std::uint8_t FindDevice(std::uint8_t ha, std::uint8_t target, std::uint8_t lun, const SimDevice*& device) const;
  std::uint8_t HaInquiry(SRB_HAInquiry& b);
  std::uint8_t GetDevType(SRB_GDEVBlock& b);
  std::uint8_t ExecScsiCmd(SRB_ExecSCSICmd& b);
  static void Complete(SRB_ExecSCSICmd& srb, const Reply& reply);
  // READ(10), READ(12) or READ CD from the device's sectors; nullopt for
  // any other command, or a device without sectors. Under the mutex.
  std::optional<Reply> SectorReply(const SimDevice& d, const SRB_ExecSCSICmd& b, std::uint32_t& delayUs);
  // Fills `out` with `size` bytes of the image from sector lba on (zeros
  // past the image's end; nothing without an image). Under the mutex.
  void ReadImage(const SimDevice& d, std::uint32_t lba, std::uint8_t* out, std::size_t size);
  void Enqueue(Job job, std::uint32_t delayUs);
  void WorkerLoop();

  BusDescription bus_;
  std::vector<std::vector<std::uint8_t>> sent_;
  bool recording_ = true;
  // How many commands each device has been sent of each kind, keyed by the
  // device's replies for that kind: the next one gets the reply after.
  std::map<const Replies*, std::size_t> served_;
  // The image of each device that has a data file, opened on its first read.
  std::map<const SimDevice*, std::ifstream> images_;

  std::uint32_t lateMaxUs_ = 0;
  std::mt19937 lateRandom_;

  std::mutex mutex_;
  std::condition_variable wake_;
  // Late answers by the moment each is due: drives answer each at its own
  // time, as many at once as there are.
  std::multimap<std::chrono::steady_clock::time_point, Job> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace orvane::scsi
