// The inspection floor: the three disc commands of the INFO command, READ
// CAPACITY, READ DISC INFORMATION and READ TOC/PMA/ATIP in its ATIP format,
// sent through SG_IO to one device node, and nothing else: no bus scan, no
// INQUIRY, no decoding. Prints each command's SCSI status and sense key.
//
//   inspect-floor /dev/sgN
//   inspect-floor --open-only /dev/sgN   opens and closes the node, sends nothing:
//                                        what the three commands cost is the difference
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct Command {
  const char* name;
  std::uint8_t cdb[10];
  unsigned transferLength;
};

constexpr Command kCommands[] = {
    {"READ CAPACITY", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
    {"READ DISC INFORMATION", {0x51, 0, 0, 0, 0, 0, 0, 0, 66, 0}, 66},
    {"READ TOC/PMA/ATIP", {0x43, 0, 4, 0, 0, 0, 0, 0, 28, 0}, 28},
};

}  // namespace

int main(int argc, char** argv) {
  const bool openOnly = argc == 3 && std::strcmp(argv[1], "--open-only") == 0;
  if (argc != 2 && !openOnly) {
    std::fputs("usage: inspect-floor [--open-only] /dev/sgN\n", stderr);
    return 2;
  }
  const char* node = argv[argc - 1];
  const int fd = open(node, O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    std::perror(node);
    return 1;
  }
  if (openOnly) {
    close(fd);
    return 0;
  }
  int failures = 0;
  for (const Command& c : kCommands) {
    std::uint8_t cdb[10];
    for (int i = 0; i < 10; ++i) cdb[i] = c.cdb[i];
    std::uint8_t data[1001];
    std::uint8_t sense[16] = {};
    sg_io_hdr_t hdr{};
    hdr.interface_id = 'S';
    hdr.dxfer_direction = SG_DXFER_FROM_DEV;
    hdr.cmd_len = 10;
    hdr.cmdp = cdb;
    hdr.dxferp = data;
    hdr.dxfer_len = c.transferLength;
    hdr.sbp = sense;
    hdr.mx_sb_len = 14;
    hdr.timeout = 60000;
    if (ioctl(fd, SG_IO, &hdr) < 0) {
      std::perror("SG_IO");
      ++failures;
      continue;
    }
    const bool ok = hdr.status == 0 && hdr.host_status == 0 && hdr.driver_status == 0;
    if (!ok) ++failures;
    std::printf("%s: status %d, sense key %d, %d bytes\n", c.name, hdr.status, sense[2] & 0x0F,
                static_cast<int>(c.transferLength) - hdr.resid);
  }
  close(fd);
  return failures == 0 ? 0 : 3;
}
