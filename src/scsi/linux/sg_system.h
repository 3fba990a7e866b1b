// The system calls the SG_IO manager makes on device nodes: an interface,
// so that tests can give their own, and the real calls.
#pragma once

#include <scsi/sg.h>

#include <array>
#include <string>

namespace orvane::scsi {

// The system calls the manager makes on device nodes; tests replace them.
class SgSystem {
 public:
  virtual ~SgSystem() = default;
  // open(2): a descriptor, or -errno.
  virtual int Open(const std::string& path, int flags) = 0;
  // ioctl(fd, SG_IO, &hdr): 0, or -errno. On 0 the kernel has filled the
  // header's status fields, the data buffer and the sense buffer.
  virtual int SgIo(int fd, sg_io_hdr_t& hdr) = 0;
  virtual void Close(int fd) = 0;
  // ioctl(fd, SG_SET_RESERVED_SIZE, &bytes): the sg node's reserved buffer,
  // which carries a command of up to that many bytes without the kernel
  // building a buffer for it; 0, or -errno.
  virtual int ReserveBuffer(int fd, int bytes) = 0;
  // ioctl(fd, BLKSECTGET, &bytes) on an sg node: the most one command may
  // move through the device's queue, in bytes; 0, or -errno.
  virtual int MaxTransferBytes(int fd, int& bytes) = 0;
  // ioctl(fd, SG_GET_SCSI_ID) on an sg node: the H:C:T:L of the device the
  // node belongs to, into hctl; 0, or -errno.
  virtual int DeviceOf(int fd, std::array<long, 4>& hctl) = 0;
  // The name of the group that owns the node, or "" when it is not known.
  virtual std::string GroupOf(const std::string& path) = 0;
};

// The real calls.
class LinuxSgSystem final : public SgSystem {
 public:
  int Open(const std::string& path, int flags) override;
  int SgIo(int fd, sg_io_hdr_t& hdr) override;
  void Close(int fd) override;
  int ReserveBuffer(int fd, int bytes) override;
  int MaxTransferBytes(int fd, int& bytes) override;
  int DeviceOf(int fd, std::array<long, 4>& hctl) override;
  std::string GroupOf(const std::string& path) override;
};

}  // namespace orvane::scsi
