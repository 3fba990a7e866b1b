// The read scan's floor: READ(10) of 32 sectors (64 KiB) from LBA 0 to the
// end that READ CAPACITY gives, one after another through SG_IO on one
// opened node, into one buffer: no bookkeeping, no request block, no copy.
//
//   scan-floor NODE [--reserve]   --reserve: the sg node's reserved buffer
//                                 set to 64 KiB first (SG_SET_RESERVED_SIZE),
//                                 so the kernel need not build one per read
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool Send(int fd, std::uint8_t (&cdb)[10], void* data, unsigned length) {
  std::uint8_t sense[32] = {};
  sg_io_hdr_t hdr{};
  hdr.interface_id = 'S';
  hdr.dxfer_direction = SG_DXFER_FROM_DEV;
  hdr.cmd_len = 10;
  hdr.cmdp = cdb;
  hdr.dxferp = data;
  hdr.dxfer_len = length;
  hdr.sbp = sense;
  hdr.mx_sb_len = sizeof sense;
  hdr.timeout = 60000;
  return ioctl(fd, SG_IO, &hdr) == 0 && hdr.status == 0 && hdr.host_status == 0 &&
         (hdr.driver_status & 0x0F) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--reserve") != 0)) {
    std::fputs("usage: scan-floor NODE [--reserve]\n", stderr);
    return 2;
  }
  const int fd = open(argv[1], O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  if (argc == 3) {
    int size = 65536;
    if (ioctl(fd, SG_SET_RESERVED_SIZE, &size) < 0) std::perror("SG_SET_RESERVED_SIZE");
  }
  static std::uint8_t data[65536];
  std::uint8_t capacity[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (!Send(fd, capacity, data, 8)) {
    std::fputs("READ CAPACITY failed\n", stderr);
    return 3;
  }
  const std::uint32_t last = (std::uint32_t{data[0]} << 24) | (data[1] << 16) | (data[2] << 8) | data[3];
  int failures = 0;
  for (std::uint64_t lba = 0; lba <= last; lba += 32) {
    const auto count = static_cast<unsigned>(std::min<std::uint64_t>(32, last + 1 - lba));
    std::uint8_t cdb[10] = {0x28, 0, static_cast<std::uint8_t>(lba >> 24), static_cast<std::uint8_t>(lba >> 16),
                            static_cast<std::uint8_t>(lba >> 8), static_cast<std::uint8_t>(lba), 0, 0,
                            static_cast<std::uint8_t>(count), 0};
    if (!Send(fd, cdb, data, count * 2048)) ++failures;
  }
  close(fd);
  std::printf("%u sectors, %d reads failed\n", last + 1, failures);
  return failures == 0 ? 0 : 3;
}
