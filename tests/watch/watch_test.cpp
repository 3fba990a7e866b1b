#include "watch/watch.h"

#include "watch/drive_answers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <atomic>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "report/report.h"
#include "watch/watch_printer.h"
#include "watch/watched_drives.h"
#include "scsi/sim/bus_description.h"
#include "scsi/opcodes.h"
#include "scsi/sim/simulated_manager.h"
#include "scsi/srb.h"

namespace orvane::watch {
namespace {

using namespace report;

using ::testing::ElementsAre;

// A drive that behaves as an MMC drive does towards the two commands the
// watch sends: a disc goes in (an event, a unit attention, a few polls of
// spinning up), goes out, the drive goes away and comes back.
struct FakeDrive {
  bool answersEvents = true;   // has GET EVENT STATUS NOTIFICATION
  bool answersTur = true;      // has TEST UNIT READY (every real drive does)
  bool attentionOnEvents = false;  // GESN too answers a pending unit attention
  bool present = false;        // a disc is in
  int spinUp = 0;              // TEST UNIT READY answers "becoming ready" this many more times
  std::optional<std::uint8_t> refusal;  // the disc cannot be used: NOT READY with this ASC
  std::deque<MediaEvent> events;
  int unitAttentions = 0;  // pending; each command but GESN takes one
  bool gone = false;
  std::vector<std::uint8_t> opcodes;  // every command it was sent

  void Insert(int spinUpPolls = 0) {
    present = true;
    spinUp = spinUpPolls;
    events.push_back(MediaEvent::NewMedia);
    ++unitAttentions;
  }
  void Eject() {
    present = false;
    refusal.reset();
    events.push_back(MediaEvent::MediaRemoval);
  }
  bool Ready() const { return present && spinUp == 0 && !refusal; }
};

class FakeManager final : public scsi::Wnaspi32 {
 public:
  std::map<std::pair<int, int>, FakeDrive> drives;

  std::uint32_t GetASPI32SupportInfo() override { return 0x0101; }
  std::uint32_t SendASPI32Command(void* srb) override {
    auto& b = *static_cast<scsi::SRB_ExecSCSICmd*>(srb);
    b.SRB_Status = Execute(b);
    return b.SRB_Status;
  }

 private:
  static void Sense(scsi::SRB_ExecSCSICmd& b, std::uint8_t key, std::uint8_t asc) {
    b.SRB_TargStat = scsi::STATUS_CHKCOND;
    b.SenseArea[0] = 0x70;
    b.SenseArea[2] = key;
    b.SenseArea[7] = 10;
    b.SenseArea[12] = asc;
  }
  std::uint8_t Execute(scsi::SRB_ExecSCSICmd& b) {
    auto it = drives.find({b.SRB_HaId, b.SRB_Target});
    if (it == drives.end() || it->second.gone) return scsi::SS_NO_DEVICE;
    FakeDrive& d = it->second;
    d.opcodes.push_back(b.CDBByte[0]);
    if (b.CDBByte[0] == scsi::GET_EVENT_STATUS_NOTIFICATION && d.answersEvents && d.attentionOnEvents &&
        d.unitAttentions > 0) {
      --d.unitAttentions;
      Sense(b, 6, 0x28);
      return scsi::SS_ERR;
    }
    if (b.CDBByte[0] == scsi::GET_EVENT_STATUS_NOTIFICATION && d.answersEvents) {
      // Answered whatever the unit attention; one event per command.
      const MediaEvent event = d.events.empty() ? MediaEvent::NoChange : d.events.front();
      if (!d.events.empty()) d.events.pop_front();
      const std::uint8_t answer[8] = {0, 6, 4, 0x10, static_cast<std::uint8_t>(event),
                                      static_cast<std::uint8_t>(d.present ? 2 : 0), 0, 0};
      std::memcpy(b.SRB_BufPointer, answer, sizeof answer);
      return scsi::SS_COMP;
    }
    if (b.CDBByte[0] != scsi::TEST_UNIT_READY || !d.answersTur) {
      Sense(b, 5, 0x20);
      return scsi::SS_ERR;
    }
    if (d.unitAttentions > 0) {
      --d.unitAttentions;
      Sense(b, 6, 0x28);
      return scsi::SS_ERR;
    }
    if (!d.present) {
      Sense(b, 2, 0x3A);
      return scsi::SS_ERR;
    }
    if (d.spinUp > 0) {
      --d.spinUp;
      Sense(b, 2, 0x04);
      return scsi::SS_ERR;
    }
    if (d.refusal) {
      Sense(b, 2, *d.refusal);
      return scsi::SS_ERR;
    }
    return scsi::SS_COMP;
  }
};

// Time moves only when the watch waits; safe to use from the watch's
// threads.
class FakeClock final : public WatchClock, public StopSignals {
 public:
  TimePoint Now() override {
    std::lock_guard lock(mutex_);
    return now;
  }
  LocalTime LocalNow() override { return {}; }
  void WaitUntil(TimePoint until) override {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      if (until > now) now = until;
      call = onWait;
    }
    if (call) call();
  }
  bool Requested() override { return stop; }

  TimePoint now{};
  std::atomic<bool> stop = false;
  std::function<void()> onWait;

 private:
  std::mutex mutex_;
};

// What the watch said, one text per event; a report "reads" the disc when
// the drive holds a ready disc and no unit attention is left for READ
// CAPACITY to meet.
class FakeOutput final : public WatchOutput, public DriveLocator {
 public:
  FakeOutput(FakeManager& manager, std::vector<std::pair<int, int>> addresses)
      : manager_(manager), addresses_(std::move(addresses)) {}

  bool Report(std::size_t i, bool lastTry) override {
    if (onReport) onReport();
    FakeDrive& d = manager_.drives.at(addresses_[i]);
    const bool read = d.Ready() && d.unitAttentions == 0;
    if (d.unitAttentions > 0) --d.unitAttentions;  // READ CAPACITY took it
    if (!read && !lastTry) return false;
    said.push_back(std::to_string(i) + (read ? " report" : " report (unread)"));
    return true;
  }
  void Ejected(std::size_t i) override { said.push_back(std::to_string(i) + " ejected"); }
  void Gone(std::size_t i) override { said.push_back(std::to_string(i) + " gone"); }
  void Back(std::size_t i) override { said.push_back(std::to_string(i) + " back"); }
  void Busy(std::size_t i) override { said.push_back(std::to_string(i) + " busy"); }
  void Unwatchable(std::size_t i) override { said.push_back(std::to_string(i) + " unwatchable"); }
  std::vector<std::optional<std::pair<int, int>>> Relocate(const std::vector<bool>&) override {
    ++relocations;
    if (!relocate) return {};
    auto places = relocate();
    for (std::size_t i = 0; i < places.size(); ++i)
      if (places[i]) addresses_[i] = *places[i];
    return places;
  }

  std::vector<std::string> said;
  std::function<void()> onReport;
  // What a new scan of the bus finds: each watched drive's place, or none.
  std::function<std::vector<std::optional<std::pair<int, int>>>()> relocate;
  int relocations = 0;

 private:
  FakeManager& manager_;
  std::vector<std::pair<int, int>> addresses_;
};

struct Rig {
  explicit Rig(std::vector<WatchedDrive> watched) {
    std::vector<std::pair<int, int>> addresses;
    for (const WatchedDrive& w : watched) {
      manager.drives[{w.hostAdapter, w.targetId}];
      addresses.emplace_back(w.hostAdapter, w.targetId);
    }
    output.emplace(manager, addresses);
    watch.emplace(manager, clock, clock, *output, *output, std::move(watched));
  }
  FakeDrive& Drive(int ha, int target) { return manager.drives.at({ha, target}); }
  void Polls(int n) {
    for (int k = 0; k < n; ++k) watch->PollAll();
  }

  FakeManager manager;
  FakeClock clock;
  std::optional<FakeOutput> output;
  std::optional<Watch> watch;
};

TEST(WatchDecode, MediaStatus) {
  // The descriptor's length counted from byte 2 (6, most drives) or after
  // the header (4, QEMU's drives and the command's own definition).
  for (const std::uint8_t length : {6, 4}) {
    const std::uint8_t newMedia[8] = {0, length, 4, 0x10, 2, 2, 0, 0};
    const MediaStatus m = DecodeMediaStatus(newMedia);
    EXPECT_TRUE(m.answered) << int{length};
    EXPECT_EQ(m.event, MediaEvent::NewMedia);
    EXPECT_TRUE(m.present);
  }
  // "No event available", another class, a header without descriptor.
  const std::uint8_t nea[8] = {0, 2, 0x84, 0x10, 2, 2, 0, 0};
  const std::uint8_t otherClass[8] = {0, 6, 2, 0x10, 2, 2, 0, 0};
  const std::uint8_t headerOnly[8] = {0, 2, 4, 0x10, 0, 0, 0, 0};
  EXPECT_FALSE(DecodeMediaStatus(nea).answered);
  EXPECT_FALSE(DecodeMediaStatus(otherClass).answered);
  EXPECT_FALSE(DecodeMediaStatus(headerOnly).answered);
}

TEST(WatchDecode, Times) {
  const LocalTime t{2026, 12, 7, 6, 5, 4, 60};
  EXPECT_EQ(TextTime(t), "2026-12-07 06:05:04");
  EXPECT_EQ(IsoTime(t), "2026-12-07T06:05:04+01:00");
  EXPECT_EQ(IsoTime({2026, 1, 2, 3, 4, 5, -(9 * 60 + 30)}), "2026-01-02T03:04:05-09:30");
  EXPECT_EQ(IsoTime({2026, 1, 2, 3, 4, 5, 0}), "2026-01-02T03:04:05+00:00");
}

// One drive that answers events and one that answers only TEST UNIT READY
// go through the same life: a disc in (spinning up, then ready), out, and
// another in. Each disc is reported once, after its unit attention was taken.
TEST(Watch, InsertEjectReplaceOnBothKindsOfDrive) {
  for (const bool events : {true, false}) {
    SCOPED_TRACE(events ? "events" : "TEST UNIT READY only");
    Rig rig({{0, 1, false}});
    FakeDrive& d = rig.Drive(0, 1);
    d.answersEvents = events;

    rig.Polls(3);
    EXPECT_THAT(rig.output->said, ElementsAre());
    EXPECT_EQ(rig.watch->UsesEvents(0), events);
    EXPECT_EQ(rig.watch->State(0), DriveState::Empty);

    d.Insert(2);
    rig.Polls(1);
    EXPECT_THAT(rig.output->said, ElementsAre());  // spinning up
    EXPECT_EQ(d.unitAttentions, 0);                 // taken by the watch
    rig.Polls(3);
    EXPECT_THAT(rig.output->said, ElementsAre("0 report"));

    d.Eject();
    rig.Polls(3);
    d.Insert();
    rig.Polls(3);
    EXPECT_THAT(rig.output->said, ElementsAre("0 report", "0 ejected", "0 report"));

    // Idle: one command a poll, of one kind.
    d.opcodes.clear();
    rig.Polls(5);
    EXPECT_EQ(d.opcodes, std::vector<std::uint8_t>(5, events ? scsi::GET_EVENT_STATUS_NOTIFICATION : scsi::TEST_UNIT_READY));
  }
}

// A disc taken out and another put in between two polls: on the event drive
// the events tell it, on the other the unit attention does.
TEST(Watch, DiscSwappedBetweenTwoPolls) {
  for (const bool events : {true, false}) {
    SCOPED_TRACE(events ? "events" : "TEST UNIT READY only");
    Rig rig({{0, 1, true}});
    FakeDrive& d = rig.Drive(0, 1);
    d.answersEvents = events;
    d.present = true;
    rig.Polls(2);
    d.Eject();
    d.Insert();
    rig.Polls(4);
    if (events) {
      EXPECT_THAT(rig.output->said, ElementsAre("0 ejected", "0 report"));
    } else {
      EXPECT_THAT(rig.output->said, ElementsAre("0 report"));
    }
  }
}

// The disc the first report read is not reported again, even though the
// drive still holds the event of its insertion.
TEST(Watch, DiscReportedAtStartIsNotReportedAgain) {
  Rig rig({{0, 1, true}, {0, 2, false}});
  rig.Drive(0, 1).present = true;
  rig.Drive(0, 1).events.push_back(MediaEvent::NewMedia);
  // The second drive's first report said "New Disk in Drive": its disc is
  // reported once it reads.
  rig.Drive(0, 2).present = true;
  rig.Drive(0, 2).events.push_back(MediaEvent::NewMedia);
  rig.Polls(3);
  EXPECT_THAT(rig.output->said, ElementsAre("1 report"));
}

// A disc swapped for another right after its report, in one step (a drive
// that holds a single event flag gives only the new disc's event and unit
// attention), is reported: the event is not taken for the first disc's.
TEST(Watch, DiscSwappedRightAfterItsReportIsReported) {
  Rig rig({{0, 1, false}});
  rig.Polls(1);
  rig.Drive(0, 1).Insert();
  rig.Polls(1);
  ASSERT_THAT(rig.output->said, ElementsAre("0 report"));
  rig.Drive(0, 1).events.push_back(MediaEvent::NewMedia);
  ++rig.Drive(0, 1).unitAttentions;
  rig.Polls(2);
  EXPECT_THAT(rig.output->said, ElementsAre("0 report", "0 report"));
}

// A unit attention that a drive puts before GET EVENT STATUS NOTIFICATION
// finds the disc; the event queued behind it does not report it again.
TEST(Watch, EventBehindAUnitAttentionDoesNotReportTwice) {
  Rig rig({{0, 1, false}});
  rig.Drive(0, 1).attentionOnEvents = true;
  rig.Polls(1);
  rig.Drive(0, 1).Insert();
  rig.Polls(3);
  EXPECT_THAT(rig.output->said, ElementsAre("0 report"));
}

// A drive unplugged and plugged in again at another place (a USB drive gets
// a new host) is found by a new scan of the bus, made every few passes
// while a drive is gone; the scan's new numbering moves the other watched
// drive too, and its old place, now another device's, is not asked.
TEST(Watch, DriveBackAtAnotherPlaceIsFoundByANewScan) {
  Rig rig({{0, 1, false}, {1, 0, false}});
  rig.Polls(1);
  rig.Drive(0, 1).Insert();
  rig.Polls(1);
  rig.Drive(0, 1).gone = true;
  rig.Polls(1);
  ASSERT_THAT(rig.output->said, ElementsAre("0 report", "0 gone"));

  // The first scan finds the other drive renumbered (the manager's new
  // table puts another device at its old place) and the first not yet.
  std::vector<std::optional<std::pair<int, int>>> places{std::nullopt, std::pair{1, 5}};
  rig.output->relocate = [&] {
    if (!rig.manager.drives.contains({1, 5})) {
      rig.manager.drives[{1, 5}] = rig.Drive(1, 0);
      rig.manager.drives[{1, 0}] = FakeDrive{};
    }
    return places;
  };
  rig.Polls(kRelocatePasses - 1);
  EXPECT_EQ(rig.output->relocations, 0);
  rig.Polls(1);
  EXPECT_EQ(rig.output->relocations, 1);

  // The first comes back at 2:0 with a disc; the next scan finds it.
  FakeDrive back;
  back.Insert();
  rig.manager.drives[{2, 0}] = back;
  places = {std::pair{2, 0}, std::pair{1, 5}};
  rig.Polls(kRelocatePasses);
  EXPECT_EQ(rig.output->relocations, 2);
  EXPECT_THAT(rig.output->said, ElementsAre("0 report", "0 gone", "0 back", "0 report"));
  rig.Drive(1, 5).Insert();
  rig.Polls(kRelocatePasses * 2);
  EXPECT_THAT(rig.output->said, ElementsAre("0 report", "0 gone", "0 back", "0 report", "1 report"));
  // Nothing gone: no more scans; the device now at 1:0 was never asked.
  EXPECT_EQ(rig.output->relocations, 2);
  EXPECT_TRUE(rig.Drive(1, 0).opcodes.empty());
}

// A drive the new scan does not find is gone, even one that answered: its
// old place may now be another device's.
TEST(Watch, DriveANewScanDoesNotFindIsGone) {
  Rig rig({{0, 1, false}, {0, 2, false}});
  rig.Drive(0, 1).gone = true;
  rig.output->relocate = [] {
    return std::vector<std::optional<std::pair<int, int>>>{std::nullopt, std::nullopt};
  };
  rig.Polls(1 + kRelocatePasses);
  EXPECT_THAT(rig.output->said, ElementsAre("0 gone", "1 gone"));
  const std::size_t asked = rig.Drive(0, 2).opcodes.size();
  rig.Polls(3);
  EXPECT_EQ(rig.Drive(0, 2).opcodes.size(), asked);
}

TEST(Watch, TwoDrivesChangingAtOnceAreReportedInOrder) {
  Rig rig({{1, 0, false}, {0, 3, false}});
  rig.Drive(0, 3).answersEvents = false;
  rig.Polls(1);
  rig.Drive(1, 0).Insert();
  rig.Drive(0, 3).Insert();
  rig.Polls(1);
  EXPECT_THAT(rig.output->said, ElementsAre("0 report", "1 report"));
  rig.Drive(1, 0).Eject();
  rig.Drive(0, 3).Eject();
  rig.Polls(1);
  EXPECT_THAT(rig.output->said, ElementsAre("0 report", "1 report", "0 ejected", "1 ejected"));
}

TEST(Watch, DriveThatGoesAwayIsToldOnceAndWatchedAgainWhenBack) {
  Rig rig({{0, 1, true}});
  FakeDrive& d = rig.Drive(0, 1);
  d.present = true;
  rig.Polls(1);
  d.gone = true;
  rig.Polls(3);
  EXPECT_THAT(rig.output->said, ElementsAre("0 gone"));
  EXPECT_EQ(rig.watch->State(0), DriveState::Gone);
  // Back with a disc (and the unit attention of its power-on): the disc is
  // reported.
  d.gone = false;
  d.unitAttentions = 1;
  rig.Polls(3);
  EXPECT_THAT(rig.output->said, ElementsAre("0 gone", "0 back", "0 report"));
  d.gone = true;
  rig.Polls(1);
  d.gone = false;
  d.present = false;
  rig.Polls(2);
  EXPECT_THAT(rig.output->said, ElementsAre("0 gone", "0 back", "0 report", "0 gone", "0 back"));
}

// A report that still met "not ready" or "new disk" is not shown; the disc
// is tried again at the next polls, and shown as it is at the third try.
TEST(Watch, ReportThatDidNotReadIsTriedAgainThreeTimesAtMost) {
  Rig rig({{0, 1, false}});
  FakeDrive& d = rig.Drive(0, 1);
  d.answersEvents = false;
  rig.Polls(1);
  d.Insert();
  // A unit attention comes between TEST UNIT READY and the report's READ
  // CAPACITY, three times.
  int extra = 3;
  rig.output->onReport = [&] {
    if (extra-- > 0) d.unitAttentions = 1;
  };
  rig.Polls(1);
  EXPECT_THAT(rig.output->said, ElementsAre());
  rig.Polls(1);
  EXPECT_THAT(rig.output->said, ElementsAre());
  rig.Polls(1);
  EXPECT_THAT(rig.output->said, ElementsAre("0 report (unread)"));
  rig.Polls(3);
  EXPECT_THAT(rig.output->said, ElementsAre("0 report (unread)"));
}

// A disc the drive will not use (here NOT READY, incompatible medium) is
// reported at once, so the user sees what the drive says, and only once.
TEST(Watch, DiscTheDriveRefusesIsReportedOnce) {
  Rig rig({{0, 1, false}});
  FakeDrive& d = rig.Drive(0, 1);
  rig.Polls(1);
  d.Insert();
  d.refusal = 0x30;
  rig.Polls(4);
  EXPECT_THAT(rig.output->said, ElementsAre("0 report (unread)"));
  d.Eject();
  rig.Polls(1);
  EXPECT_THAT(rig.output->said, ElementsAre("0 report (unread)", "0 ejected"));
}

TEST(Watch, DriveWithoutTestUnitReadyIsLeftAndTheWatchEnds) {
  Rig rig({{0, 1, true}});
  rig.Drive(0, 1).answersEvents = false;
  rig.Drive(0, 1).answersTur = false;
  rig.watch->Run();
  EXPECT_THAT(rig.output->said, ElementsAre("0 unwatchable"));
  EXPECT_EQ(rig.watch->State(0), DriveState::Unwatchable);
}

// A drive that answers from a script: each command's answers in turn, the
// last one repeated. What drives and USB bridges do that the watch must not
// be fooled by, as sequences of answers and what the watch says.
class ScriptedManager final : public scsi::Wnaspi32 {
 public:
  std::vector<std::string> events;  // "new+in", "removal+out", "none+in", "none+out", "busy", "gone", "refused"
  std::vector<std::string> tur;     // "good", "ua", "nomedium", "becoming", "busy", "gone"
  std::vector<std::uint8_t> opcodes;

  std::uint32_t GetASPI32SupportInfo() override { return 0x0101; }
  std::uint32_t SendASPI32Command(void* srb) override {
    auto& b = *static_cast<scsi::SRB_ExecSCSICmd*>(srb);
    opcodes.push_back(b.CDBByte[0]);
    const bool isEvents = b.CDBByte[0] == scsi::GET_EVENT_STATUS_NOTIFICATION;
    auto& list = isEvents ? events : tur;
    std::size_t& next = isEvents ? nextEvent_ : nextTur_;
    const std::string what = list.empty() ? "refused" : list[std::min(next++, list.size() - 1)];
    b.SRB_Status = Answer(b, what);
    return b.SRB_Status;
  }

 private:
  static std::uint8_t Sense(scsi::SRB_ExecSCSICmd& b, std::uint8_t key, std::uint8_t asc) {
    b.SRB_TargStat = scsi::STATUS_CHKCOND;
    b.SenseArea[0] = 0x70;
    b.SenseArea[2] = key;
    b.SenseArea[7] = 10;
    b.SenseArea[12] = asc;
    return scsi::SS_ERR;
  }
  static std::uint8_t Answer(scsi::SRB_ExecSCSICmd& b, const std::string& what) {
    if (what == "gone") return scsi::SS_NO_DEVICE;
    if (what == "busy") {
      b.SRB_TargStat = 0x08;  // BUSY
      return scsi::SS_ERR;
    }
    if (what == "good") return scsi::SS_COMP;
    if (what == "ua") return Sense(b, 6, 0x28);
    if (what == "nomedium") return Sense(b, 2, 0x3A);
    if (what == "becoming") return Sense(b, 2, 0x04);
    if (what == "refused") return Sense(b, 5, 0x20);
    // An event answer: the event, then whether a disc is in.
    const auto plus = what.find('+');
    const std::string event = what.substr(0, plus);
    const std::uint8_t code = event == "new" ? 2 : event == "removal" ? 3 : event == "changed" ? 4 : 0;
    const std::uint8_t answer[8] = {0, 6, 4, 0x10, code, static_cast<std::uint8_t>(what.substr(plus + 1) == "in" ? 2 : 0),
                                    0, 0};
    std::memcpy(b.SRB_BufPointer, answer, sizeof answer);
    return scsi::SS_COMP;
  }
  std::size_t nextEvent_ = 0, nextTur_ = 0;
};

// Every report reads its disc.
class ScriptedOutput final : public WatchOutput, public DriveLocator {
 public:
  bool Report(std::size_t i, bool) override { return Say(i, "report"), true; }
  void Ejected(std::size_t i) override { Say(i, "ejected"); }
  void Gone(std::size_t i) override { Say(i, "gone"); }
  void Back(std::size_t i) override { Say(i, "back"); }
  void Busy(std::size_t i) override { Say(i, "busy"); }
  void Unwatchable(std::size_t i) override { Say(i, "unwatchable"); }
  std::vector<std::optional<std::pair<int, int>>> Relocate(const std::vector<bool>&) override { return {}; }
  std::vector<std::string> said;

 private:
  void Say(std::size_t i, const char* what) { said.push_back(std::to_string(i) + " " + what); }
};

TEST(Watch, AnswerSequences) {
  using Said = std::vector<std::string>;
  const std::vector<std::string> uas4 = {"ua", "ua", "ua", "ua", "good"};
  const std::vector<std::string> uas5 = {"ua", "ua", "ua", "ua", "ua", "good"};
  struct Case {
    const char* what;
    bool reportedAtStart;
    std::vector<std::string> events, tur;
    int polls;
    Said said;
    bool eventsAtEnd;  // still asked with GET EVENT STATUS NOTIFICATION
  };
  const Case cases[] = {
      // "New media" on every poll (00 06 04 10 02 02 00 00 forever): one
      // report, then TEST UNIT READY alone.
      {"new media forever", false, {"new+in"}, {"ua", "good"}, 8, {"0 report"}, false},
      {"new media forever, disc reported at start", true, {"new+in"}, {"good"}, 8, {}, false},
      // A real swap on such a drive is still reported: its unit attention.
      {"new media forever, then a swap", false, {"new+in"}, {"ua", "good", "good", "good", "good", "ua", "good"}, 6,
       {"0 report", "0 report"}, false},
      // A bridge that says "no media" (00 06 04 10 00 00 00 00) while ready.
      {"no media while ready", true, {"none+out"}, {"good"}, 8, {}, false},
      {"no media while ready, then ejected", true, {"none+out"}, {"good", "good", "good", "nomedium"}, 5,
       {"0 ejected"}, false},
      // The disc absent in between, its unit attention taken by another
      // program: a swap all the same.
      {"removal, then new media without unit attention", true, {"removal+out", "new+in", "none+in"},
       {"nomedium", "good"}, 4, {"0 ejected", "0 report"}, true},
      {"events that agree keep the drive on events", true, {"none+in", "removal+out", "none+out", "new+in", "none+in"},
       {"nomedium", "ua", "good"}, 8, {"0 ejected", "0 report"}, true},
      // Four unit attentions are passed over in one poll, the TEST UNIT
      // READY after them is its last.
      {"four unit attentions, then ready", false, {"refused"}, uas4, 1, {"0 report"}, false},
      {"five unit attentions: the next poll", false, {"refused"}, uas5, 1, {}, false},
      {"five unit attentions, two polls", false, {"refused"}, uas5, 2, {"0 report"}, false},
      // Busy is not gone: said once, the disc kept.
      {"held by another program", true, {"refused"}, {"busy", "busy", "busy", "good"}, 6, {"0 busy"}, false},
      {"held, and its disc changed meanwhile", true, {"refused"}, {"busy", "busy", "ua", "good"}, 4,
       {"0 busy", "0 report"}, false},
      {"busy on events", true, {"busy", "busy", "none+in"}, {"good"}, 4, {"0 busy"}, true},
      {"gone", true, {"gone"}, {"gone"}, 3, {"0 gone"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedManager manager;
    manager.events = c.events;
    manager.tur = c.tur;
    FakeClock clock;
    ScriptedOutput output;
    Watch watch(manager, clock, clock, output, output, {{0, 1, c.reportedAtStart}});
    for (int k = 0; k < c.polls; ++k) watch.PollAll();
    EXPECT_EQ(output.said, c.said);
    EXPECT_EQ(watch.UsesEvents(0), c.eventsAtEnd);
  }
}

// A manager that raises an error at a given GET DEVICE TYPE, as a scan that
// fails part way.
class FailingScan final : public scsi::Wnaspi32 {
 public:
  explicit FailingScan(scsi::Wnaspi32& inner) : inner_(inner) {}
  std::uint32_t GetASPI32SupportInfo() override { return inner_.GetASPI32SupportInfo(); }
  std::uint32_t SendASPI32Command(void* srb) override {
    if (static_cast<std::uint8_t*>(srb)[0] == scsi::SC_GET_DEV_TYPE && ++deviceTypes == failAt)
      throw std::runtime_error("the scan failed");
    return inner_.SendASPI32Command(srb);
  }
  int deviceTypes = 0;
  int failAt = -1;

 private:
  scsi::Wnaspi32& inner_;
};

// A rescan that fails part way keeps the scan's records and the entries
// paired as the last whole scan left them: every watched drive stays.
TEST(WatchedDrives, RescanFailingHalfwayKeepsThePreviousPairing) {
  scsi::SimulatedManager sim(scsi::SampleBus());
  FailingScan manager(sim);
  ReportSession session(manager, sim);
  session.StartUp();
  const std::vector<std::string> entries = session.Entries();
  ASSERT_GE(entries.size(), 2u);
  WatchedDrives drives(session, {0, 1});
  manager.failAt = manager.deviceTypes * 2;  // the last device asked in the next scan
  EXPECT_TRUE(drives.Relocate().empty());
  EXPECT_EQ(session.Entries(), entries);
  EXPECT_EQ(session.BusDrives().size(), entries.size());
  EXPECT_EQ(drives.Entry(1), 1);
  // The next scan that completes finds them again.
  const auto places = drives.Relocate();
  ASSERT_EQ(places.size(), 2u);
  EXPECT_TRUE(places[0] && places[1]);
  EXPECT_EQ(session.Entries(), entries);
}

// What marks a watched drive: the serial number each drive of the sample
// answers is the one its INFO shows.
TEST(WatchedDrives, MarksCarryTheSerialNumberTheDriveAnswers) {
  scsi::SimulatedManager sim(scsi::SampleBus());
  ReportSession session(sim, sim);
  session.StartUp();
  int withSerial = 0;
  for (std::size_t i = 0; i < session.Entries().size(); ++i) {
    const DriveReport report = session.Info(static_cast<int>(i));
    const std::string serial = report.drive ? report.drive->serial.value_or("") : "";
    EXPECT_EQ(MarksOf(session, i).serial, serial) << report.entry;
    withSerial += !serial.empty();
  }
  EXPECT_GE(withSerial, 2);
}

// A watched drive whose serial number cannot be read at one rescan (another
// program holds it) and that answers another one at the next is another
// drive: the serial number it had when it was first read still counts.
TEST(WatchedDrives, ASerialNumberNotReadOnceStillCountsAtTheNextRescan) {
  scsi::SimulatedManager sim(scsi::ParseBusDescription(R"({"adapters": [{"devices": [{"target": 1,
      "inquiry": {"data": "05 80 05 32 1f 00 00 00 4f 52 56 53 49 4d 20 20 43 44 2d 52 57 20 20 20 20 20 20 20 20 20 20 20 31 2e 30 30"},
      "commands": {"46 02 01 08": [{"data": "00 00 00 0c 00 00 00 00 01 08 03 04 53 31 20 20"}, {"status": "busy"},
                                   {"data": "00 00 00 0c 00 00 00 00 01 08 03 04 53 32 20 20"}]}}]}]})",
                                                       "serial.json"));
  ReportSession session(sim, sim);
  session.StartUp();
  ASSERT_EQ(session.Entries().size(), 1u);
  WatchedDrives drives(session, {0});
  const auto held = drives.Relocate();  // no serial number: found by its name and place
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(held[0]);
  const auto other = drives.Relocate();  // S2, not the S1 it had
  ASSERT_EQ(other.size(), 1u);
  EXPECT_FALSE(other[0]);
}

// The sample stack through the report tool's own printer, on the simulated
// bus: the empty drive's first report, then three discs, each read (its unit
// attention taken by the watch) and each but the last ejected.
TEST(WatchOnTheSimulatedBus, ThreeDiscsThroughOneDrive) {
  scsi::SimulatedManager sim(scsi::LoadBusFile(ORVANE_STACK_BUS));
  ReportSession session(sim, sim);
  const BusReport listing = session.StartUp();
  FakeClock clock;
  std::string out;
  WatchedDrives drives(session, {0});
  WatchPrinter printer(
      session, drives, clock, false,
      [&](std::string_view text) {
        out += text;
        return true;
      },
      [](std::string_view) { return true; });
  printer.Listing(listing);
  const DriveReport first = printer.ReportNow(0);
  EXPECT_FALSE(DiscWasRead(first));
  Watch watch(sim, clock, clock, printer, drives, {{first.hostAdapter, first.targetId, DiscWasRead(first)}});
  for (int pass = 0; pass < 12; ++pass) watch.PollAll();

  std::vector<std::string> heads;
  for (std::size_t at = out.find("\n1970-01-01 00:00:00"); at != std::string::npos;
       at = out.find("\n1970-01-01 00:00:00", at + 1)) {
    const std::size_t end = out.find('\n', at + 1);
    const std::size_t next = out.find('\n', end + 1);
    heads.push_back(out.substr(at + 21, end - at - 21) + " | " + out.substr(end + 1, next - end - 1));
  }
  const std::string entry = "[0:1]  ORVSIM   CD-RW CRW-4816   1.20";
  EXPECT_THAT(heads, ElementsAre(entry + " |   Drive not ready", entry + " |   ->",
                                 "disc ejected: " + entry + " | ", entry + " |   ->",
                                 "disc ejected: " + entry + " | ", entry + " |   ->"));
  EXPECT_EQ(out.find("New Disk in Drive"), std::string::npos);
  EXPECT_NE(out.find("Media Manufacturer - Tayio Yuden Co. Ltd."), std::string::npos);
  EXPECT_NE(out.find("Media Manufacturer - Hitachi Maxell Ltd."), std::string::npos);
  EXPECT_NE(out.find("Media Manufacturer - CMC Magnetics Corp."), std::string::npos);
  EXPECT_EQ(out.rfind("\n\n"), out.find("\n\n1970-01-01 00:00:00 [0:1]  ORVSIM   CD-RW CRW-4816   1.20\n  ->\n  Rewritable"));
}

}  // namespace
}  // namespace orvane::watch
