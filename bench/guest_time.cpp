// Times programs inside the benchmark guest, side by side:
//
//   guest-time ROUNDS NAME PROGRAM ARGS... , NAME PROGRAM ARGS... , ...
//
// Runs every program once per round, the round's first program moving on by
// one each round so that none always runs first, and prints one line a run:
//
//   bench NAME ROUND ELAPSED_NS MAXRSS_KB EXIT USER_US SYSTEM_US MINOR_FAULTS
//
// ELAPSED_NS runs from just before fork to the end of wait4 (the whole
// process: exec, loading, the work, exit); MAXRSS_KB is the child's peak
// resident size as wait4 reports it. Round 0 is a warm-up. The programs'
// output goes to /dev/null. Linked statically: the guest has no C++ library
// of its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int kMaxPrograms = 16;

struct Program {
  const char* name;
  char** argv;  // ends in nullptr
};

long long Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: guest-time ROUNDS NAME PROGRAM ARGS... , NAME PROGRAM ARGS... ...\n", stderr);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  Program programs[kMaxPrograms];
  int count = 0;
  for (int i = 2; i < argc;) {
    if (count == kMaxPrograms || i + 1 >= argc) {
      std::fputs("guest-time: bad program list\n", stderr);
      return 2;
    }
    programs[count].name = argv[i];
    programs[count].argv = &argv[i + 1];
    int j = i + 1;
    while (j < argc && std::strcmp(argv[j], ",") != 0) ++j;
    if (j < argc) argv[j] = nullptr;  // the separator ends this program's arguments
    ++count;
    i = j + 1;
  }
  for (int round = 0; round <= rounds; ++round) {
    for (int k = 0; k < count; ++k) {
      const Program& p = programs[(round + k) % count];
      const long long start = Now();
      const pid_t pid = fork();
      if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(p.argv[0], p.argv);
        _exit(127);
      }
      int status = 0;
      rusage usage{};
      wait4(pid, &status, 0, &usage);
      const long long elapsed = Now() - start;
      const auto micros = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_usec; };
      std::printf("bench %s %d %lld %ld %d %lld %lld %ld\n", p.name, round, elapsed, usage.ru_maxrss,
                  WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), micros(usage.ru_utime),
                  micros(usage.ru_stime), usage.ru_minflt);
      std::fflush(stdout);
    }
  }
  return 0;
}
