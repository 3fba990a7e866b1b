// A sysfs tree and system calls of the tests' own making, for the
// pass-through manager.
#pragma once

#include <scsi/sg.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scsi/linux/sg_manager.h"

namespace orvane::testing {

namespace fs = std::filesystem;

// A sysfs tree of our own making in a temporary folder.
class FakeSysfs {
 public:
  FakeSysfs() {
    std::string pattern = (fs::temp_directory_path() / "orvane-sysfs-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    fs::create_directories(root_ / "class" / "scsi_host");
    fs::create_directories(root_ / "class" / "scsi_device");
  }
  ~FakeSysfs() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  const fs::path& Root() const { return root_; }

  // A host with its driver name; hbaId as the SPI transport shows it, or none.
  void AddHost(int n, const std::string& procName, const char* hbaId = nullptr) {
    const fs::path dir = root_ / "class" / "scsi_host" / ("host" + std::to_string(n));
    fs::create_directories(dir);
    Write(dir / "proc_name", procName + "\n");
    if (hbaId) {
      const fs::path spi = root_ / "class" / "spi_host" / ("host" + std::to_string(n));
      fs::create_directories(spi);
      Write(spi / "hba_id", std::string(hbaId) + "\n");
    }
  }

  // A device at "H:C:T:L" with its peripheral type and its sg and block nodes.
  void AddDevice(const std::string& hctl, int type, const std::string& sg, const std::string& block = "") {
    const fs::path dir = root_ / "class" / "scsi_device" / hctl / "device";
    fs::create_directories(dir);
    Write(dir / "type", std::to_string(type) + "\n");
    if (!sg.empty()) fs::create_directories(dir / "scsi_generic" / sg);
    if (!block.empty()) fs::create_directories(dir / "block" / block);
  }

  // The block queue's limit of a device's block node, in KiB.
  void SetMaxHwSectorsKb(const std::string& hctl, const std::string& block, const std::string& kb) {
    const fs::path queue = root_ / "class" / "scsi_device" / hctl / "device" / "block" / block / "queue";
    fs::create_directories(queue);
    Write(queue / "max_hw_sectors_kb", kb + "\n");
  }

  void RemoveDevice(const std::string& hctl) { fs::remove_all(root_ / "class" / "scsi_device" / hctl); }

 private:
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
  fs::path root_;
};

// The system calls, answered from tables; every call is recorded.
class FakeSystem final : public scsi::SgSystem {
 public:
  using Answer = std::function<int(sg_io_hdr_t&)>;

  std::map<std::string, int> openErrors;  // path -> -errno; absent paths open
  std::deque<Answer> answers;             // one per SG_IO; GOOD with no data when empty
  std::map<std::string, std::string> groups;

  std::vector<std::string> opened;  // every path tried, in order
  std::vector<int> openFlags;
  std::vector<sg_io_hdr_t> headers;
  std::vector<std::vector<std::uint8_t>> cdbs;
  // Closed nodes may be closed by the manager's own thread.
  std::atomic<int> openFds = 0;
  std::map<int, std::string> fdPaths;
  std::vector<std::string> ioPaths;  // the node each SG_IO went to
  std::vector<std::pair<std::string, int>> reserved;  // each reserved buffer asked for: node, bytes
  std::map<std::string, int> maxTransfers;  // node -> BLKSECTGET's bytes, or -errno; absent: -ENOTTY
  // The sysfs tree whose scsi_generic folders tell which device an sg node
  // belongs to, as the kernel answers SG_GET_SCSI_ID; none: ENOTTY.
  fs::path sysfs;
  std::vector<std::string> askedWhose;  // the node of each SG_GET_SCSI_ID

  int Open(const std::string& path, int flags) override {
    opened.push_back(path);
    openFlags.push_back(flags);
    if (auto it = openErrors.find(path); it != openErrors.end()) return it->second;
    std::lock_guard lock(fdMutex_);
    ++openFds;
    fdPaths[nextFd_] = path;
    return nextFd_++;
  }
  int SgIo(int fd, sg_io_hdr_t& hdr) override {
    headers.push_back(hdr);
    cdbs.emplace_back(hdr.cmdp, hdr.cmdp + hdr.cmd_len);
    {
      std::lock_guard lock(fdMutex_);
      ioPaths.push_back(fdPaths.at(fd));
    }
    if (answers.empty()) return 0;
    Answer a = std::move(answers.front());
    answers.pop_front();
    return a(hdr);
  }
  void Close(int fd) override {
    std::lock_guard lock(fdMutex_);
    fdPaths.erase(fd);
    --openFds;
  }
  int ReserveBuffer(int fd, int bytes) override {
    std::lock_guard lock(fdMutex_);
    reserved.emplace_back(fdPaths.at(fd), bytes);
    return 0;
  }
  int MaxTransferBytes(int fd, int& bytes) override {
    std::lock_guard lock(fdMutex_);
    const auto it = maxTransfers.find(fdPaths.at(fd));
    if (it == maxTransfers.end()) return -ENOTTY;
    if (it->second < 0) return it->second;
    bytes = it->second;
    return 0;
  }
  int DeviceOf(int fd, std::array<long, 4>& hctl) override {
    std::string path;
    {
      std::lock_guard lock(fdMutex_);
      path = fdPaths.at(fd);
    }
    askedWhose.push_back(path);
    if (sysfs.empty()) return -ENOTTY;
    const std::string node = fs::path(path).filename().string();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sysfs / "class" / "scsi_device", ec)) {
      if (!fs::exists(entry.path() / "device" / "scsi_generic" / node)) continue;
      long parts[4] = {};
      if (std::sscanf(entry.path().filename().c_str(), "%ld:%ld:%ld:%ld", &parts[0], &parts[1], &parts[2],
                      &parts[3]) != 4)
        continue;
      hctl = {parts[0], parts[1], parts[2], parts[3]};
      return 0;
    }
    return -ENODEV;  // a node whose device has gone
  }
  std::string GroupOf(const std::string& path) override {
    auto it = groups.find(path);
    return it == groups.end() ? "" : it->second;
  }

 private:
  std::mutex fdMutex_;  // guards fdPaths and nextFd_
  int nextFd_ = 3;
};

}  // namespace orvane::testing
