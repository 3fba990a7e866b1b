// The line that says what the report waits for: shown once a drive has not
// answered within the threshold, taken away when the answer comes, never
// shown for an answer in time, and the program's view of the manager left
// as it was. Commands are held by the test until it has seen what it waits
// for, so nothing depends on how long anything takes.
#include "report/wait_notice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "report/report.h"
#include "scsi/aspi.h"
#include "scsi/opcodes.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/simulated_manager.h"

namespace orvane::report {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

constexpr std::array<std::uint8_t, 10> kReadCapacity = {scsi::READ_CAPACITY};
constexpr std::string_view kLine = "Waiting for [1:0] (READ CAPACITY)\u2026";
// The line taken away.
const std::string kBlank;

// What the notice showed, text by text; the test can wait for a text.
class Terminal {
 public:
  WaitNotice::Show Writer() {
    return [this](std::string_view text) {
      {
        const std::lock_guard lock(mutex_);
        written_.emplace_back(text);
      }
      changed_.notify_all();
    };
  }
  void AwaitWrites(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return written_.size() >= count; });
  }
  std::vector<std::string> Written() {
    const std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> written_;
};

// A drive that answers READ CAPACITY only when the test lets it: from another
// thread after the call has returned with SS_PENDING, or inside the call,
// which blocks until then (as a pass-through manager does).
class HeldDrive final : public scsi::Wnaspi32 {
 public:
  explicit HeldDrive(bool answersLater) : answersLater_(answersLater) {}
  ~HeldDrive() override {
    if (completer_.joinable()) completer_.join();
  }

  std::uint32_t GetASPI32SupportInfo() override { return 0x0101; }
  std::uint32_t SendASPI32Command(void* srb) override {
    auto& block = *static_cast<scsi::SRB_ExecSCSICmd*>(srb);
    if (answersLater_) {
      completer_ = std::thread([this, &block] { Answer(block); });
    } else {
      Answer(block);
    }
    return 0;  // the program looks only at SRB_Status
  }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    releasedChanged_.notify_all();
  }

 private:
  void Answer(scsi::SRB_ExecSCSICmd& block) {
    std::unique_lock lock(mutex_);
    releasedChanged_.wait(lock, [&] { return released_; });
    block.SRB_BufPointer[3] = 0x42;
    std::atomic_ref<std::uint8_t>(block.SRB_Status).store(scsi::SS_COMP, std::memory_order_release);
  }

  const bool answersLater_;
  std::mutex mutex_;
  std::condition_variable releasedChanged_;
  bool released_ = false;
  std::thread completer_;
};

class SlowDrive : public ::testing::TestWithParam<bool> {};

TEST_P(SlowDrive, LineAppearsWhileTheDriveIsSilentAndGoesWithItsAnswer) {
  HeldDrive drive(GetParam());
  Terminal terminal;
  {
    WaitNotice notice(drive, terminal.Writer(), 1ms);
    std::uint8_t answer = 0;
    std::thread program([&] {
      const scsi::ScsiRequest request = scsi::ExecScsiRequest(notice, 1, 0, kReadCapacity, 10, 8);
      EXPECT_TRUE(request.Succeeded());
      answer = request.DataBuffer()[3];
    });
    terminal.AwaitWrites(1);
    EXPECT_THAT(terminal.Written(), ElementsAre(kLine));
    drive.Release();
    program.join();
    EXPECT_EQ(answer, 0x42);
    EXPECT_THAT(terminal.Written(), ElementsAre(kLine, kBlank));
  }
  EXPECT_THAT(terminal.Written(), ElementsAre(kLine, kBlank)) << "nothing more when the notice ends";
}

TEST_P(SlowDrive, AnswerWithinTheThresholdWritesNothing) {
  HeldDrive drive(GetParam());
  Terminal terminal;
  {
    WaitNotice notice(drive, terminal.Writer(), 24h);
    drive.Release();
    EXPECT_TRUE(scsi::ExecScsiRequest(notice, 1, 0, kReadCapacity, 10, 8).Succeeded());
  }
  EXPECT_THAT(terminal.Written(), ::testing::IsEmpty());
}

// A machine that has been up for weeks, a threshold of an hour and a drive
// that answers at once: no line. The clock stands still, so "at once" holds
// however slow the machine is, and the answer is let through only after the
// watcher has looked at the clock with the command out.
thread_local bool tSendsCommands = false;

TEST(WaitNotice, AnAnswerInTimeWritesNothingHoweverLongTheMachineHasBeenUp) {
  const auto upForWeeks = std::chrono::steady_clock::time_point{} + 1000h;
  std::mutex mutex;
  std::condition_variable looked;
  bool watcherLooked = false;
  auto clock = [&] {
    if (!tSendsCommands) {
      const std::lock_guard lock(mutex);
      watcherLooked = true;
      looked.notify_all();
    }
    return upForWeeks;
  };
  HeldDrive drive(false);
  Terminal terminal;
  {
    WaitNotice notice(drive, terminal.Writer(), 1h, clock);
    std::thread program([&] {
      tSendsCommands = true;
      EXPECT_TRUE(scsi::ExecScsiRequest(notice, 1, 0, kReadCapacity, 10, 8).Succeeded());
    });
    {
      std::unique_lock lock(mutex);
      looked.wait(lock, [&] { return watcherLooked; });
    }
    drive.Release();
    program.join();
  }
  EXPECT_THAT(terminal.Written(), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Answers, SlowDrive, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FromAnotherThread" : "InsideTheCall"; });

// A threshold of nothing shows the line with each command and takes it away
// when the answer comes: the whole report, with drives that answer late from
// another thread, comes out as it does without the notice.
TEST(WaitNotice, PassesEveryAnswerOnUnchanged) {
  scsi::BusDescription bus = scsi::SampleBus();
  for (auto& adapter : bus.adapters)
    for (auto& device : adapter.devices) device.delay_us = 50;
  scsi::SimulatedManager plain(bus), watched(bus);
  Terminal terminal;
  std::string withNotice;
  {
    WaitNotice notice(watched, terminal.Writer(), 0ms);
    withNotice = ToJson(RunReport(notice, watched));
  }
  EXPECT_EQ(withNotice, ToJson(RunReport(plain, plain)));

  const std::vector<std::string> written = terminal.Written();
  ASSERT_FALSE(written.empty());
  ASSERT_EQ(written.size() % 2, 0u);
  for (std::size_t i = 0; i < written.size(); i += 2) {
    EXPECT_THAT(written[i], ::testing::StartsWith("Waiting for ["));
    EXPECT_EQ(written[i + 1], kBlank) << written[i];
  }
  EXPECT_THAT(written, ::testing::Contains(::testing::HasSubstr("(READ TOC/PMA/ATIP)")));
}

// No block: the wrapper answers as every manager does, and writes nothing.
TEST(WaitNotice, ANullBlockIsRefused) {
  HeldDrive drive(false);
  Terminal terminal;
  {
    WaitNotice notice(drive, terminal.Writer(), 0ms);
    EXPECT_EQ(notice.SendASPI32Command(nullptr), scsi::SS_INVALID_SRB);
  }
  EXPECT_THAT(terminal.Written(), ::testing::IsEmpty());
}

// A command whose manager throws still takes its line away.
TEST(WaitNotice, LineGoesWhenTheManagerThrows) {
  struct Throwing final : scsi::Wnaspi32 {
    std::uint32_t GetASPI32SupportInfo() override { return 0x0101; }
    std::uint32_t SendASPI32Command(void*) override { throw std::runtime_error("gone"); }
  } throwing;
  Terminal terminal;
  WaitNotice notice(throwing, terminal.Writer(), 0ms);
  EXPECT_THROW(scsi::ExecScsiRequest(notice, 1, 0, kReadCapacity, 10, 8), std::runtime_error);
  EXPECT_THAT(terminal.Written(), ElementsAre(kLine, kBlank));
}

TEST(WaitNotice, NamesTheDriveAndTheCommand) {
  struct Case {
    std::uint8_t adapter, target, opcode, byte2;
    std::string_view text;
  };
  const Case cases[] = {
      {0, 1, scsi::INQUIRY, 0, "Waiting for [0:1] (INQUIRY)\u2026"},
      {1, 0, scsi::READ_CAPACITY, 0, "Waiting for [1:0] (READ CAPACITY)\u2026"},
      {12, 6, scsi::READ_DISC_INFORMATION, 0, "Waiting for [12:6] (READ DISC INFORMATION)\u2026"},
      {255, 7, scsi::READ_TOC_PMA_ATIP, scsi::TOC_FORMAT_ATIP, "Waiting for [255:7] (READ TOC/PMA/ATIP)\u2026"},
      // The watch's polls.
      {0, 1, scsi::TEST_UNIT_READY, 0, "Waiting for [0:1] (TEST UNIT READY)\u2026"},
      {0, 1, scsi::GET_EVENT_STATUS_NOTIFICATION, 0, "Waiting for [0:1] (GET EVENT STATUS NOTIFICATION)\u2026"},
      // The media ID step's.
      {2, 3, scsi::GET_CONFIGURATION, 0, "Waiting for [2:3] (GET CONFIGURATION)\u2026"},
      {2, 3, scsi::READ_DISC_STRUCTURE, 0, "Waiting for [2:3] (READ DISC STRUCTURE)\u2026"},
      {2, 3, scsi::GET_PERFORMANCE, 0, "Waiting for [2:3] (GET PERFORMANCE)\u2026"},
      // The drive's capabilities: GET CONFIGURATION (above) and the mode page.
      {2, 3, scsi::MODE_SENSE_10, 0, "Waiting for [2:3] (MODE SENSE(10))\u2026"},
      {0, 0, 0xBE, 0, "Waiting for [0:0] (command BEh)\u2026"},
  };
  for (const Case& c : cases) {
    scsi::SRB_ExecSCSICmd block{};
    block.SRB_HaId = c.adapter;
    block.SRB_Target = c.target;
    block.CDBByte[0] = c.opcode;
    block.CDBByte[2] = c.byte2;
    EXPECT_EQ(WaitingText(block), c.text);
  }
}

}  // namespace
}  // namespace orvane::report
