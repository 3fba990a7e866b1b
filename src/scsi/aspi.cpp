#include "scsi/aspi.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/range_error.h"
#include "scsi/pending.h"

namespace orvane::scsi {

namespace {

// The manager's files, relative to the Windows directory, in the order they
// are looked for.
constexpr std::array<std::string_view, 4> kNtFiles = {
    "system32\\wnaspi32.dll",
    "system\\winaspi.dll",
    "system32\\drivers\\aspi32.sys",
    "system\\wowpost.exe",
};
constexpr std::array<std::string_view, 4> kOtherFiles = {
    "system\\wnaspi32.dll",
    "system\\winaspi.dll",
    "system\\aspienum.vxd",
    "system\\iosubsys\\apix.vxd",
};

}  // namespace


bool CheckAspiInstalled(Win32& win) {
  // Zero-filled, so a call that writes nothing leaves an empty directory text.
  std::array<char, kMaxPath> buffer{};
  const unsigned length = win.GetWindowsDirectoryA(buffer.data(), kMaxPath);

  std::string directory;
  for (char c : buffer) {
    if (c == '\0') break;
    directory += c;
  }
  // A drive's root ("C:\") already ends in a backslash.
  if (length != 3) directory += '\\';

  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  win.GetVersionExA(&info);
  const auto& files = info.dwPlatformId == kVerPlatformWin32Nt ? kNtFiles : kOtherFiles;

  int present = 0;
  for (std::string_view name : files) {
    if (win.FileExists(directory + std::string(name))) ++present;
  }
  return present == 0 || present == static_cast<int>(files.size());
}

void ClearBuffer(void* buffer, std::uint16_t length) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < length; ++i) {
    bytes[RangeChecked<std::size_t>(i, 0, kDataBufferSize - 1)] = 0;
  }
}

void SendAndWait(Wnaspi32& aspi, SRB_HAInquiry& block) {
  aspi.SendASPI32Command(&block);
  WaitWhilePending(block.SRB_Status);
}

void SendAndWait(Wnaspi32& aspi, SRB_GDEVBlock& block) {
  aspi.SendASPI32Command(&block);
  WaitWhilePending(block.SRB_Status);
}

void SendAndWait(Wnaspi32& aspi, SRB_ExecSCSICmd& block) {
  aspi.SendASPI32Command(&block);
  WaitWhilePending(block.SRB_Status);
}

Sense SenseOf(const SRB_ExecSCSICmd& block) { return DecodeSense(block.SenseArea); }

std::uint8_t SenseKey(const SRB_ExecSCSICmd& block) { return SenseOf(block).key; }

ScsiRequest::ScsiRequest()
    : block_(new SRB_ExecSCSICmd), buffer_(std::make_unique<std::uint8_t[]>(kDataBufferSize)) {}

ScsiRequest ExecScsiRequest(Wnaspi32& aspi, int hostAdapter, int targetId,
                            std::span<const std::uint8_t> cdb, int cdbLength, int transferLength) {
  const auto ha = static_cast<std::uint8_t>(RangeChecked(hostAdapter, 0, 255));
  const auto target = static_cast<std::uint8_t>(RangeChecked(targetId, 0, 255));
  const auto cdbLen = static_cast<std::uint8_t>(RangeChecked(cdbLength, 0, 16));
  const auto bufLen = static_cast<std::uint32_t>(
      RangeChecked(transferLength, 0, static_cast<int>(kDataBufferSize)));
  RangeChecked<std::size_t>(cdb.size(), 0, 16);

  ScsiRequest request;
  PrepareDataIn(*request.block_, ha, target, cdb, cdbLen, request.buffer_.get(), bufLen);
  SendAndWait(aspi, *request.block_);
  return request;
}

void PrepareDataIn(SRB_ExecSCSICmd& block, std::uint8_t hostAdapter, std::uint8_t targetId,
                   std::span<const std::uint8_t> cdb, std::uint8_t cdbLength, std::uint8_t* buffer,
                   std::uint32_t length) {
  RangeChecked<std::size_t>(cdb.size(), 0, sizeof block.CDBByte);
  RangeChecked<int>(cdbLength, 0, static_cast<int>(sizeof block.CDBByte));
  ClearBuffer(&block, sizeof(SRB_ExecSCSICmd));
  block.SRB_Cmd = SC_EXEC_SCSI_CMD;
  block.SRB_Flags = SRB_DIR_IN;
  block.SRB_HaId = hostAdapter;
  block.SRB_Target = targetId;
  block.SRB_Lun = 0;
  block.SRB_BufPointer = buffer;
  block.SRB_BufLen = length;
  block.SRB_SenseLen = SENSE_LEN;
  block.SRB_CDBLen = cdbLength;
  std::copy(cdb.begin(), cdb.end(), block.CDBByte);
}

}  // namespace orvane::scsi
