// The window on this machine's drives, where a drive could not be opened for
// lack of rights: the manager's hint in one box, once start-up has filled
// the window. The drives are a fake sysfs tree and fake system calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "scsi/linux/sg_real_drives.h"
#include "support/fake_sg.h"
#include "window_qt/tform1.h"

namespace orvane::window_qt {
namespace {

using ::testing::ElementsAre;

// What the notice display was given, and how the window looked then.
struct Notice {
  std::string text;
  bool windowShown;
  std::string statusLog;
};

class PermissionNotice : public ::testing::Test {
 protected:
  // One host with a CD-ROM drive at 0:0:1:0, nodes /dev/sg1 and /dev/sr0,
  // both of the group 'cdrom'.
  PermissionNotice() {
    sysfs.AddHost(0, "ata_piix");
    sysfs.AddDevice("0:0:1:0", 5, "sg1", "sr0");
  }

  // Opens the window as orvane does, shows it, lets the queued work run,
  // and shows it a second time.
  std::vector<Notice> Start(const std::map<std::string, int>& openErrors) {
    auto system = std::make_unique<testing::FakeSystem>();
    system->openErrors = openErrors;
    system->groups = {{"/dev/sg1", "cdrom"}, {"/dev/sr0", "cdrom"}};
    scsi::SgRealDrives drives(std::move(system), sysfs.Root(), "/dev");
    app::Program program(drives);
    std::vector<Notice> notices;
    TForm1* window = nullptr;
    TForm1 form(
        program, [](const QString& text) { ADD_FAILURE() << "error box: " << text.toStdString(); },
        [&](const QString& text) {
          notices.push_back({text.toStdString(), window->isVisible(), window->Memo->toPlainText().toStdString()});
        });
    window = &form;
    QCoreApplication::processEvents();
    EXPECT_TRUE(notices.empty()) << "not before the window is shown";
    form.show();
    QCoreApplication::processEvents();
    form.hide();
    form.show();
    QCoreApplication::processEvents();
    return notices;
  }

  testing::FakeSysfs sysfs;
};

TEST_F(PermissionNotice, OneBoxWithTheHintOverTheFilledWindow) {
  const auto notices = Start({{"/dev/sg1", -EACCES}, {"/dev/sr0", -EACCES}});
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text,
            "orvane: cannot open /dev/sg1 (permission denied): add yourself to the group 'cdrom' "
            "(sudo adduser $USER cdrom) and log in again");
  EXPECT_TRUE(notices[0].windowShown);
  EXPECT_EQ(notices[0].statusLog, "Hostadapter ata_piix AspiNum: 0, SCSI-ID: 7\n  Inquiry failed..??\n\n");
}

TEST_F(PermissionNotice, NoBoxWhenTheDriveOpensOrFailsForAnotherReason) {
  EXPECT_TRUE(Start({}).empty());
  EXPECT_TRUE(Start({{"/dev/sg1", -ENXIO}, {"/dev/sr0", -ENXIO}}).empty()) << "gone, not refused";
}

}  // namespace
}  // namespace orvane::window_qt
