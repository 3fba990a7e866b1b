// The plain inspection program: what a developer would write who wanted only
// the answers orvane-report asks a drive for. It opens the drive's sg node
// once, sends each command given through SG_IO, one after the other, and
// prints one line. No bus scan, no decoding, no threads. Built as Orvane's
// programs are: C++, dynamically linked.
//
//   plain-inspect /dev/sgN CDB:LENGTH ...
//
// CDB is the command in hex, LENGTH the bytes asked for (data from the
// drive; 0 for none). The inspection guest takes both from the kernel's
// trace of what orvane-report sent, so that the two programs send the same
// commands whatever orvane-report asks.
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace {

struct Command {
  std::vector<std::uint8_t> cdb;
  unsigned length = 0;
};

std::optional<Command> Parse(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon % 2 != 0 || colon > 32) return std::nullopt;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Command command;
  for (std::size_t i = 0; i < colon; i += 2) {
    const int high = nibble(text[i]);
    const int low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    command.cdb.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  const std::string_view length = text.substr(colon + 1);
  if (length.empty() || length.size() > 6) return std::nullopt;
  for (const char c : length) {
    if (c < '0' || c > '9') return std::nullopt;
    command.length = command.length * 10 + static_cast<unsigned>(c - '0');
  }
  return command;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: plain-inspect /dev/sgN CDB:LENGTH ...\n", stderr);
    return 2;
  }
  std::vector<Command> commands;
  for (int i = 2; i < argc; ++i) {
    const auto command = Parse(argv[i]);
    if (!command) {
      std::fprintf(stderr, "plain-inspect: '%s' is not CDB:LENGTH\n", argv[i]);
      return 2;
    }
    commands.push_back(*command);
  }
  const int fd = open(argv[1], O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  int good = 0;
  std::vector<std::uint8_t> data;
  for (Command& c : commands) {
    data.assign(c.length, 0);
    std::uint8_t sense[32] = {};
    sg_io_hdr_t hdr{};
    hdr.interface_id = 'S';
    hdr.dxfer_direction = c.length == 0 ? SG_DXFER_NONE : SG_DXFER_FROM_DEV;
    hdr.cmd_len = static_cast<unsigned char>(c.cdb.size());
    hdr.cmdp = c.cdb.data();
    hdr.dxferp = data.data();
    hdr.dxfer_len = c.length;
    hdr.sbp = sense;
    hdr.mx_sb_len = sizeof sense;
    hdr.timeout = 60000;
    if (ioctl(fd, SG_IO, &hdr) == 0 && hdr.status == 0 && hdr.host_status == 0 && hdr.driver_status == 0) ++good;
  }
  close(fd);
  std::printf("%s: %d of %zu commands answered\n", argv[1], good, commands.size());
  return 0;
}
