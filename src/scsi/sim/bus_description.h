// A simulated SCSI bus, as read from a bus description file (JSON). The file
// format is documented in docs/bus-file.md.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::scsi {

// How a simulated device answers one command.
struct Reply {
  // Busy: the drive is held by another program (the host adapter says so).
  enum class Kind { Data, Sense, Error, Aborted, Busy };
  Kind kind = Kind::Data;
  std::vector<std::uint8_t> bytes;  // the data (Data) or the sense bytes (Sense)
  // This reply comes this late, from another thread; nullopt: the device's
  // delay_us.
  std::optional<std::uint32_t> delay_us = std::nullopt;
  bool operator==(const Reply&) const = default;
};

// How a device answers one kind of command, in sequence: the first command
// of the kind gets the first reply, the next the second, and the last reply
// repeats for every command after. Empty: the device lacks the command.
// A single reply converts implicitly, so it reads as it always has.
struct Replies {
  std::vector<Reply> list;

  Replies() = default;
  Replies(Reply one) : list{std::move(one)} {}
  Replies(std::optional<Reply> one) {
    if (one) list.push_back(std::move(*one));
  }
  bool empty() const { return list.empty(); }
  const Reply& First() const { return list.front(); }
  // The reply to the command of this kind numbered n (from 0). Not empty().
  const Reply& ForCommand(std::size_t n) const { return list[std::min(n, list.size() - 1)]; }
  bool operator==(const Replies&) const = default;
};

// What a sector of a CD holds, as the drive tells it from the sector's
// header: Mode 1 data, Mode 2 Form 1 data (both 2048 bytes of user data),
// Mode 2 Form 2 (2324 bytes, Video CD and the like), or CD-DA audio (2352).
enum class SectorKind { Mode1, Mode2, Form2, Audio };

// A disc's sectors, for READ(10), READ(12) and READ CD: every sector below
// count reads (zeros, or the bytes of dataFile at 2048 bytes a sector)
// except the unreadable ranges, which answer their sense; a read that
// reaches one fails as a whole, and one that reaches past count fails with
// ILLEGAL REQUEST, LBA out of range. Each sector is of the kind its range in
// kinds gives (Mode 1 outside them); a sector of a c2 range comes back from
// READ CD with that many C2 error bits set. kbps above 0: a read takes the
// time that speed gives.
struct SimSectors {
  struct Unreadable {
    std::uint32_t first = 0, last = 0;
    std::vector<std::uint8_t> sense;  // empty: the read fails without sense
    bool operator==(const Unreadable&) const = default;
  };
  struct Kind {
    std::uint32_t first = 0, last = 0;
    SectorKind kind = SectorKind::Mode1;
    bool operator==(const Kind&) const = default;
  };
  struct C2 {
    std::uint32_t first = 0, last = 0;
    std::uint32_t bits = 0;  // C2 bits set in each sector: 1 to 2352, one per byte of the sector
    bool operator==(const C2&) const = default;
  };
  std::uint32_t count = 0;
  std::vector<Unreadable> unreadable;  // in order, apart, within count
  std::vector<Kind> kinds;             // in order, apart, within count
  std::vector<C2> c2;                  // in order, apart, within count
  std::uint32_t kbps = 0;
  std::string dataFile;  // as given; empty: every sector reads as zeros
  std::filesystem::path dataPath;  // dataFile as found from the bus file's folder
  // The same disc, wherever its bus file lies.
  bool operator==(const SimSectors& o) const {
    return count == o.count && unreadable == o.unreadable && kinds == o.kinds && c2 == o.c2 && kbps == o.kbps &&
           dataFile == o.dataFile;
  }
  // The sense of the first unreadable sector in [lba, lba + n); nullptr
  // when all of them read.
  const Unreadable* FirstUnreadable(std::uint32_t lba, std::uint32_t n) const;
  // The kind of sector lba (Mode 1 outside every range).
  SectorKind KindOf(std::uint32_t lba) const;
  // The C2 bits sector lba returns (0 outside every range).
  std::uint32_t C2BitsOf(std::uint32_t lba) const;
};

// The C2 error pointers of one sector: one bit for each of its 2352 bytes,
// 294 bytes in all.
inline constexpr std::uint32_t kC2BitsPerSector = 2352;

// The name of a sector kind in a bus file: "mode1", "mode2", "form2", "audio".
std::string_view SectorKindName(SectorKind kind);

struct SimDevice {
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  std::uint32_t delay_us = 0;  // > 0: SC_EXEC_SCSI_CMD completes this late, from another thread
  Replies inquiry;
  Replies read_capacity;
  Replies read_disc_information;
  Replies read_atip;
  // Every other command, by CDB prefix: a command gets the replies of the
  // longest key its CDB starts with. The four members above win over it.
  std::map<std::vector<std::uint8_t>, Replies> commands;
  // READ(10) and READ(12) answered from a disc's sectors; READ CAPACITY too
  // when read_capacity is not given.
  std::optional<SimSectors> sectors;
  bool operator==(const SimDevice&) const = default;
  // The replies for a CDB from the commands map; nullptr when no key fits.
  const Replies* CommandReplies(std::span<const std::uint8_t> cdb) const;
};

struct SimAdapter {
  bool invalid = false;
  std::array<std::uint8_t, 16> identifier{};
  std::uint8_t scsi_id = 7;
  // HA_Unique bytes 4-7 of the adapter inquiry: the most one command moves.
  std::uint32_t max_transfer = 64 * 1024;
  std::vector<SimDevice> devices;
  bool operator==(const SimAdapter&) const = default;
};

struct SimPlatform {
  std::string windows_directory = "C:\\WINDOWS";  // bytes; may hold a NUL
  std::uint32_t platform_id = 2;
  std::vector<std::string> files;  // full paths (bytes), compared without regard to ASCII case
  bool operator==(const SimPlatform&) const = default;
};

struct BusDescription {
  SimPlatform platform;  // omitted in the file: no manager files, the check passes
  std::uint8_t manager_status = 1;
  std::vector<SimAdapter> adapters;  // at most 255
  bool operator==(const BusDescription&) const = default;
};

// A bus file that cannot be used; what() names the file and the place.
class BusFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most bytes a CDB has, and so a "commands" key.
inline constexpr std::size_t kMaxCdbLength = 16;

// The longest delay a bus file may give a reply or a device: 10 minutes.
inline constexpr std::uint32_t kMaxDelayUs = 600'000'000;

// The length of the CDB an operation code begins, by its group (bits 7-5):
// 6 bytes for 00h-1Fh, 10 for 20h-5Fh, 16 for 80h-9Fh, 12 for A0h-BFh;
// kMaxCdbLength for the reserved and vendor-specific groups, whose length
// the code does not tell.
std::size_t CdbLengthOf(std::uint8_t operationCode);

// Parses a bus description. fileName only goes into error messages.
BusDescription ParseBusDescription(std::string_view json, std::string_view fileName);

// The largest bus file read, in bytes: far above any real bus. A full bus of
// 255 adapters with 8 drives each, every drive answering every command, is
// about 18 MB as the sample bus writes it.
inline constexpr std::uintmax_t kMaxBusFileBytes = std::uintmax_t{64} << 20;

// Reads and parses a bus file. Anything but a regular file (a folder, a
// device, a FIFO) and a file larger than kMaxBusFileBytes is refused before
// it is read.
BusDescription LoadBusFile(const std::filesystem::path& path);

// The built-in sample bus (data/sample-bus.json, compiled in).
std::string_view SampleBusJson();
BusDescription SampleBus();

}  // namespace orvane::scsi
