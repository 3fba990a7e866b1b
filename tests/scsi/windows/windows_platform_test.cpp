// The real Windows calls, under the test run's own Wine prefix: the
// platform behind the installation check, the check over the real Windows
// directory with the manager's files present, in part and absent, and an
// ASPI library bound with LoadLibrary.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scsi/aspi.h"
#include "scsi/windows/aspi_library.h"
#include "scsi/windows/windows_calls.h"
#include "scsi/windows/windows_platform.h"

namespace orvane::scsi {
namespace {

namespace fs = std::filesystem;

std::string WindowsDirectory() {
  char buffer[kMaxPath] = {};
  WindowsWin32 win;
  const unsigned length = win.GetWindowsDirectoryA(buffer, kMaxPath);
  return std::string(buffer, length);
}

TEST(WindowsWin32, WindowsDirectoryAndItsLength) {
  WindowsWin32 win;
  char buffer[kMaxPath];
  std::memset(buffer, 'x', sizeof buffer);
  const unsigned length = win.GetWindowsDirectoryA(buffer, kMaxPath);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::strlen(buffer), length);
  EXPECT_TRUE(fs::is_directory(buffer)) << buffer;
  // Too small: nothing written, the size needed (NUL included) returned.
  char small[2] = {'x', 'x'};
  EXPECT_EQ(win.GetWindowsDirectoryA(small, sizeof small), length + 1);
}

TEST(WindowsWin32, VersionOfTheNtFamilyAndOnlyForTheRightSize) {
  WindowsWin32 win;
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(win.GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, kVerPlatformWin32Nt);
  EXPECT_GE(info.dwMajorVersion, 5u);

  OSVERSIONINFOA wrong{};
  wrong.dwOSVersionInfoSize = sizeof wrong - 1;
  EXPECT_FALSE(win.GetVersionExA(&wrong));
}

TEST(WindowsWin32, FileExistsOnlyForFiles) {
  WindowsWin32 win;
  const std::string directory = WindowsDirectory();
  const fs::path file = fs::temp_directory_path() / "orvane-file-test.txt";
  std::ofstream(file) << "x";
  EXPECT_TRUE(win.FileExists(file.string()));
  EXPECT_FALSE(win.FileExists(directory));
  EXPECT_FALSE(win.FileExists(directory + "\\no-such-file.dll"));
  // A NUL ends the name for Windows; the whole text names no file.
  EXPECT_FALSE(win.FileExists(file.string() + std::string(1, '\0') + "tail"));
  fs::remove(file);
}

// The four files of an ASPI manager on the NT family, under the Windows directory.
const char* const kNtFiles[4] = {"system32\\wnaspi32.dll", "system\\winaspi.dll",
                                 "system32\\drivers\\aspi32.sys", "system\\wowpost.exe"};

// Puts exactly the chosen files of the four in place (Wine's prefix comes
// with a wnaspi32.dll of its own, set aside meanwhile) and restores the
// directory afterwards.
class InstalledFiles : public ::testing::TestWithParam<std::vector<int>> {
 protected:
  void SetUp() override {
    const std::string directory = WindowsDirectory();
    for (const char* name : kNtFiles) {
      const fs::path path = directory + "\\" + name;
      // A run that ended before its TearDown left Wine's file set aside.
      if (!fs::exists(path) && fs::exists(SavedName(path))) fs::rename(SavedName(path), path);
      if (fs::exists(path)) {
        fs::rename(path, SavedName(path));
        saved_.push_back(path);
      }
    }
    for (int index : GetParam()) {
      const fs::path path = directory + "\\" + kNtFiles[index];
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "placeholder";
      made_.push_back(path);
    }
  }
  void TearDown() override {
    for (const fs::path& path : made_) fs::remove(path);
    for (const fs::path& path : saved_) fs::rename(SavedName(path), path);
  }
  static fs::path SavedName(const fs::path& path) { return fs::path(path.string() + ".orvane-saved"); }

 private:
  std::vector<fs::path> saved_, made_;
};

TEST_P(InstalledFiles, CheckPassesForAllOrNoneOfTheFour) {
  WindowsWin32 win;
  const auto count = GetParam().size();
  EXPECT_EQ(CheckAspiInstalled(win), count == 0 || count == 4);
}

INSTANTIATE_TEST_SUITE_P(RealWindowsDirectory, InstalledFiles,
                         ::testing::Values(std::vector<int>{}, std::vector<int>{0, 1, 2, 3}, std::vector<int>{0},
                                           std::vector<int>{1, 2, 3}, std::vector<int>{0, 3}));

// A Unix path of the build, as Wine's drive Z: shows it.
std::string WinePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path.front() == '\\' ? "Z:" + path : path;
}

TEST(AspiLibrary, BindsBothEntryPointsOfTheTestLibrary) {
  auto library = AspiLibrary::Load(WinePath(ORVANE_TEST_ASPI_DLL));
  ASSERT_NE(library, nullptr);
  const std::uint32_t support = library->GetASPI32SupportInfo();
  EXPECT_EQ((support >> 8) & 0xFF, SS_COMP);
  ASSERT_GT(support & 0xFF, 0u);

  SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = SC_HA_INQUIRY;
  SendAndWait(*library, inquiry);
  EXPECT_EQ(inquiry.SRB_Status, SS_COMP);
}

TEST(AspiLibrary, NothingForAMissingLibraryOrOneWithoutTheEntryPoints) {
  EXPECT_EQ(AspiLibrary::Load(WindowsDirectory() + "\\no-such-dir\\wnaspi32.dll"), nullptr);
  const std::string system = windows::SystemDirectory();
  ASSERT_FALSE(system.empty());
  EXPECT_EQ(AspiLibrary::Load(system + "\\version.dll"), nullptr);
}

}  // namespace
}  // namespace orvane::scsi
