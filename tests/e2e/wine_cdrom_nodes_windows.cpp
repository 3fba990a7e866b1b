// Asks each drive letter given the two requests that need Wine's CD-ROM
// table, once at the start and again for every line read from standard
// input, so that a drive can be unplugged and plugged back in between:
//
//   wine-cdrom-nodes LETTER...
//
// For each letter one line, "G: number 0 address 50": the Windows error of
// IOCTL_STORAGE_GET_DEVICE_NUMBER and of IOCTL_SCSI_GET_ADDRESS on \\.\G:
// (0: answered), or "G: open 2" where the letter does not open; "--" ends a
// round. Wine keeps, for each process, a table of the CD-ROM devices it has
// been asked about, one entry for each node (device and inode), five
// entries, none ever freed; every request on a sixth node ends with
// STATUS_NOT_IMPLEMENTED, ERROR_INVALID_FUNCTION (1). The device number is
// a stub that Wine answers for any node with an entry, a plain file too; the
// address needs a SCSI device.
#include <windows.h>
#include <ntddscsi.h>
#include <winioctl.h>

#include <cstdio>
#include <string>

namespace {

DWORD Ask(HANDLE drive, DWORD code, void* answer, DWORD size) {
  DWORD returned = 0;
  return DeviceIoControl(drive, code, nullptr, 0, answer, size, &returned, nullptr) ? ERROR_SUCCESS : GetLastError();
}

void Round(int letters, char** names) {
  for (int i = 0; i < letters; ++i) {
    const char letter = names[i][0];
    const std::string path = std::string("\\\\.\\") + letter + ':';
    const HANDLE drive = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (drive == INVALID_HANDLE_VALUE) {
      std::printf("%c: open %lu\n", letter, GetLastError());
      continue;
    }
    STORAGE_DEVICE_NUMBER number{};
    SCSI_ADDRESS address{};
    const DWORD numberError = Ask(drive, IOCTL_STORAGE_GET_DEVICE_NUMBER, &number, sizeof number);
    const DWORD addressError = Ask(drive, IOCTL_SCSI_GET_ADDRESS, &address, sizeof address);
    CloseHandle(drive);
    std::printf("%c: number %lu address %lu\n", letter, numberError, addressError);
  }
  std::printf("--\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: wine-cdrom-nodes LETTER...\n", stderr);
    return 2;
  }
  Round(argc - 1, argv + 1);
  for (int c = std::getchar(); c != EOF; c = std::getchar())
    if (c == '\n') Round(argc - 1, argv + 1);
  return 0;
}
