// Holds a device node for itself for a while, as a burning program does:
// opened O_EXCL, which the kernel's sg driver grants only when nobody else
// has the node open (it waits for that) and which makes every other open
// fail with EBUSY until it is closed.
//
//   hold-node NODE SECONDS
//
// Prints "held NODE" once it has the node and "released NODE" when it lets
// go. Static: the end-to-end guest has no C++ library.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: hold-node NODE SECONDS\n", stderr);
    return 2;
  }
  const int fd = open(argv[1], O_RDWR | O_EXCL);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("held %s\n", argv[1]);
  std::fflush(stdout);
  sleep(static_cast<unsigned>(std::atoi(argv[2])));
  close(fd);
  std::printf("released %s\n", argv[1]);
  return 0;
}
