/*
 * Carries out the manager's calls on device nodes as single system calls. A failed call comes back
 * as -errno, taken at once before another call can overwrite it, except that Close reports nothing
 * and GroupOf gives an empty string.
 */
#include "scsi/linux/sg_system.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace orvane::scsi {

int LinuxSgSystem::Open(const std::string& path, int flags) {
  // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and so holding the
  // node open.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

int LinuxSgSystem::SgIo(int fd, sg_io_hdr_t& hdr) { return ::ioctl(fd, SG_IO, &hdr) == 0 ? 0 : -errno; }

void LinuxSgSystem::Close(int fd) { ::close(fd); }

int LinuxSgSystem::ReserveBuffer(int fd, int bytes) {
  return ::ioctl(fd, SG_SET_RESERVED_SIZE, &bytes) == 0 ? 0 : -errno;
}

// On an sg node the answer is in bytes (on a block node it would be in
// sectors of 512 bytes).
int LinuxSgSystem::MaxTransferBytes(int fd, int& bytes) { return ::ioctl(fd, BLKSECTGET, &bytes) == 0 ? 0 : -errno; }

int LinuxSgSystem::DeviceOf(int fd, std::array<long, 4>& hctl) {
  sg_scsi_id id{};
  if (::ioctl(fd, SG_GET_SCSI_ID, &id) != 0) return -errno;
  hctl = {id.host_no, id.channel, id.scsi_id, id.lun};
  return 0;
}

std::string LinuxSgSystem::GroupOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  // A group id without an entry gives 0 with found null, so both are tested. The name points into
  // buffer and is copied out on return.
  if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  return found->gr_name;
}

}  // namespace orvane::scsi
