/*
 * Turns the JSON text of a simulated bus into a BusDescription and answers lookups on the result.
 * LoadBusFile reads the bytes and hands them to ParseBusDescription, which has DuplicateMembers
 * watch the JSON parser and then lets Reader walk the finished tree from ReadBus down to single
 * values. Each step passes on the place it has reached, so that a refusal, thrown as BusFileError,
 * can name it. The sector lookups are binary searches and rely on the order that ReadRanges
 * enforces while reading.
 */
#include "scsi/sim/bus_description.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "common/latin1.h"
#include "scsi/sim/sample_bus_json.h"  // generated

namespace orvane::scsi {

namespace {

using nlohmann::json;

// Text from the file, cut to at most `most` bytes with "..." at the end;
// never inside a UTF-8 character.
std::string CutShort(std::string text, std::size_t most) {
  if (text.size() <= most) return text;
  // Leaves room for the three dots, so `most` must be at least 3; the callers pass 60 and 200.
  // With 60, a text of 70 bytes is cut at 57, and the loop steps back while the first byte dropped
  // is a continuation byte (10xxxxxx).
  std::size_t cut = most - 3;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

// A value as the error messages show it: a scalar as the file writes it, cut
// short when long; a list or an object by its kind alone. Written out whole,
// a nested value would recurse as deep as the file nests (a stack overflow
// for a file of a few hundred kilobytes) and could run to any length.
std::string Shown(const json& j) {
  if (j.is_array()) return "a list";
  if (j.is_object()) return "an object";
  return CutShort(j.dump(), 60);
}

// Holds nothing but the file name, and every reading method is const, so one Reader serves both
// the duplicate check during parsing and the walk after it. The methods either return a checked
// value or throw through Fail; none returns a partial result.
class Reader {
 public:
  explicit Reader(std::string_view fileName) : file_(fileName) {}

  // Builds "bus.json: adapters[0].scsi_id: 300 is not between 0 and 255"; an empty `where` drops
  // the middle part. Because it is [[noreturn]], callers may go on as if the condition held, and
  // KindNamed can end without a return.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw BusFileError(fmt::format("{}: {}{}{}", file_, where, where.empty() ? "" : ": ", what));
  }

  // Refuses unknown members, so that a misspelt optional one is reported instead of silently
  // leaving its default. It does not ask that the listed members be present: each caller tests
  // contains() before it uses [], which on a const object must not be given a missing key.
  void ExpectObject(const json& j, const std::string& where, std::initializer_list<std::string_view> members) const {
    if (!j.is_object()) Fail(where.empty() ? "top level" : where, "must be an object");
    for (const auto& [key, value] : j.items()) {
      bool known = false;
      for (std::string_view m : members) known = known || key == m;
      if (!known) Fail(where.empty() ? "top level" : where, fmt::format("unknown member {}", Shown(json(key))));
    }
  }

  // The cast at the end loses nothing only while low and high both fit T, which the caller must
  // see to: std::uint8_t goes with 0 to 255, for instance.
  template <class T>
  T Integer(const json& j, const std::string& where, long long low, long long high) const {
    // True for signed and unsigned integers alike, but not for a number written with a fraction: 5
    // passes and 5.0 is refused.
    if (!j.is_number_integer()) Fail(where, fmt::format("{} is not a whole number", Shown(j)));
    // An unsigned value above the long long range would turn negative when converted:
    // 18446744073709551615 would become -1. It is held at the largest long long instead, which
    // lies above every `high` passed here, so the range check refuses it while the message still
    // shows the number as written.
    const long long v = j.is_number_unsigned() && j.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                            ? std::numeric_limits<long long>::max()
                            : j.get<long long>();
    if (v < low || v > high) Fail(where, fmt::format("{} is not between {} and {}", Shown(j), low, high));
    return static_cast<T>(v);
  }

  bool Boolean(const json& j, const std::string& where) const {
    if (!j.is_boolean()) Fail(where, fmt::format("{} is not true or false", Shown(j)));
    return j.get<bool>();
  }

  // The file is UTF-8, but the members read this way are kept as one byte a character. A character
  // without a Latin-1 byte is therefore refused by its code point, not replaced.
  std::string Latin1(const json& j, const std::string& where) const {
    if (!j.is_string()) Fail(where, fmt::format("{} is not a text", Shown(j)));
    long bad = 0;
    auto text = Utf8ToLatin1(j.get_ref<const std::string&>(), &bad);
    if (!text) Fail(where, fmt::format("character U+{:04X} is not Latin-1", bad));
    return *text;
  }

  // Blanks may stand between bytes but not inside one: "12 00" and "1200" both give 12h 00h, while
  // "1 200" is refused. An empty or blank text gives no bytes, and callers that need at least one
  // must check for themselves.
  std::vector<std::uint8_t> Hex(const json& j, const std::string& where) const {
    if (!j.is_string()) Fail(where, fmt::format("{} is not a text", Shown(j)));
    const auto& s = j.get_ref<const std::string&>();
    std::vector<std::uint8_t> bytes;
    // The high digit of a byte still waiting for its low digit, 0 to 15; -1 between bytes.
    int pending = -1;
    for (char c : s) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (pending >= 0) Fail(where, fmt::format("{} is not hex (a digit stands alone)", Shown(j)));
        continue;
      }
      int v;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      else Fail(where, fmt::format("{} is not hex", Shown(j)));
      if (pending < 0) {
        pending = v;
      } else {
        // For "2a" the pending 2 and the new 10 give 2 * 16 + 10 = 42, which is 2Ah.
        bytes.push_back(static_cast<std::uint8_t>(pending * 16 + v));
        pending = -1;
      }
    }
    // Catches an odd number of digits at the end, as in "123", which no blank follows to reveal
    // it.
    if (pending >= 0) Fail(where, fmt::format("{} is not hex (a digit stands alone)", Shown(j)));
    return bytes;
  }

  Reply ReadReply(const json& j, const std::string& where) const {
    ExpectObject(j, where, {"data", "sense", "status", "delay_us"});
    // ExpectObject has let only four names through, so what remains without delay_us is the number
    // of answers given. {"data", "delay_us"} counts 2 - 1 = 1 and passes; {} counts 0 and {"data",
    // "sense"} counts 2, and both are refused.
    if (j.size() - j.count("delay_us") != 1)
      Fail(where, "must hold exactly one of \"data\", \"sense\" or \"status\"");
    Reply reply;
    // Left as nullopt when absent, which stands for the device's own delay. A 0 in the file is
    // stored as a value and so overrides that delay.
    if (j.contains("delay_us"))
      reply.delay_us = Integer<std::uint32_t>(j["delay_us"], where + ".delay_us", 0, kMaxDelayUs);
    if (j.contains("data")) {
      reply.kind = Reply::Kind::Data;
      reply.bytes = Hex(j["data"], where + ".data");
    } else if (j.contains("sense")) {
      reply.kind = Reply::Kind::Sense;
      reply.bytes = Hex(j["sense"], where + ".sense");
    } else {
      // The member is sure to exist here, since exactly one of the three was given and the other
      // two are ruled out. A value that is not a string equals none of the names and ends in Fail.
      const json& s = j["status"];
      if (s == "error") reply.kind = Reply::Kind::Error;
      else if (s == "aborted") reply.kind = Reply::Kind::Aborted;
      else if (s == "busy") reply.kind = Reply::Kind::Busy;
      else Fail(where + ".status", fmt::format("{} is not \"error\", \"aborted\" or \"busy\"", Shown(s)));
    }
    return reply;
  }

  // One reply, or a list of them answering the commands of the kind in turn.
  Replies ReadReplies(const json& j, const std::string& where) const {
    if (!j.is_array()) return ReadReply(j, where);
    // An empty Replies means that the device lacks the command, which a file says by leaving the
    // member out. ForCommand also relies on there being a last reply to repeat.
    if (j.empty()) Fail(where, "an empty list; give at least one reply");
    Replies replies;
    for (std::size_t i = 0; i < j.size(); ++i) replies.list.push_back(ReadReply(j[i], fmt::format("{}[{}]", where, i)));
    return replies;
  }

  // CDB prefixes in hex, each with its replies.
  std::map<std::vector<std::uint8_t>, Replies> ReadCommands(const json& j, const std::string& where) const {
    if (!j.is_object()) Fail(where, "must be an object of CDB prefixes in hex");
    std::map<std::vector<std::uint8_t>, Replies> commands;
    for (const auto& [key, value] : j.items()) {
      const std::string at = fmt::format("{}[{}]", where, Shown(json(key)));
      // The key is wrapped as a JSON value so that Hex can check it and quote it in its messages
      // like any other text.
      std::vector<std::uint8_t> prefix = Hex(json(key), at);
      // Must stay ahead of the length check by operation code below, which reads prefix[0].
      if (prefix.empty()) Fail(at, "an empty key would answer every command; give at least one byte");
      if (prefix.size() > kMaxCdbLength) Fail(at, fmt::format("{} bytes; a CDB has at most {}", prefix.size(), kMaxCdbLength));
      // A key longer than its command's CDB could never match one.
      if (const std::size_t cdb = CdbLengthOf(prefix[0]); prefix.size() > cdb)
        Fail(at, fmt::format("{} bytes; a CDB of operation code {:02X}h has {}", prefix.size(), prefix[0], cdb));
      Replies replies = ReadReplies(value, at);
      // Keys are compared as bytes, not as text: "12 00" and "1200" are different JSON members and
      // pass the duplicate check of the parser, yet they would claim the same commands.
      if (!commands.emplace(std::move(prefix), std::move(replies)).second)
        Fail(at, "the same bytes as another key");
    }
    return commands;
  }

  // Compares with SectorKindName instead of a second list of names, so what the writer puts out is
  // what is accepted here. A value that is not a string matches no kind and is refused.
  SectorKind KindNamed(const json& j, const std::string& where) const {
    for (SectorKind k : {SectorKind::Mode1, SectorKind::Mode2, SectorKind::Form2, SectorKind::Audio})
      if (j.is_string() && j.get_ref<const std::string&>() == SectorKindName(k)) return k;
    Fail(where, fmt::format("{} is not \"mode1\", \"mode2\", \"form2\" or \"audio\"", Shown(j)));
  }

  // The list `name` of ranges of sectors, each {"first", "last", valueName}
  // with its value read by readValue: in order, apart and within count.
  template <class Range, class ReadValue>
  std::vector<Range> ReadRanges(const json& j, const std::string& where, const char* name, std::uint32_t count,
                                const char* valueName, ReadValue readValue) const {
    std::vector<Range> ranges;
    if (!j.contains(name)) return ranges;
    const json& list = j[name];
    if (!list.is_array()) Fail(fmt::format("{}.{}", where, name), "must be a list");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string at = fmt::format("{}.{}[{}]", where, name, i);
      ExpectObject(list[i], at, {"first", "last", valueName});
      // All three members are required, and this must be settled before the const lookups below,
      // which may not meet a missing key.
      for (const char* member : {"first", "last", valueName})
        if (!list[i].contains(member)) Fail(at, fmt::format("\"{}\" is missing", member));
      Range r;
      r.first = Integer<std::uint32_t>(list[i]["first"], at + ".first", 0, 0xFFFFFFFF);
      r.last = Integer<std::uint32_t>(list[i]["last"], at + ".last", 0, 0xFFFFFFFF);
      if (r.last < r.first) Fail(at, fmt::format("last {} comes before first {}", r.last, r.first));
      // Sectors are numbered from 0, so with a count of 100 the highest last is 99. As first is at
      // most last by now, it is within count too.
      if (r.last >= count) Fail(at, fmt::format("last {} is past the {} sectors of \"count\"", r.last, count));
      // Comparing with the previous range alone is enough, since that one has passed the same test
      // against its own predecessor. After 0-9 a range may start at 10, but not at 9.
      // FirstUnreadable and RangeHolding search wrongly if this order is ever given up.
      if (!ranges.empty() && r.first <= ranges.back().last)
        Fail(at, fmt::format("first {} overlaps or comes before the range before it (last {})", r.first,
                             ranges.back().last));
      // The overloads of SetValue below pick the member to fill by the type of the range, which
      // lets one template serve all three lists.
      SetValue(r, readValue(list[i][valueName], fmt::format("{}.{}", at, valueName)));
      ranges.push_back(std::move(r));
    }
    return ranges;
  }
  static void SetValue(SimSectors::Unreadable& r, std::vector<std::uint8_t> sense) { r.sense = std::move(sense); }
  static void SetValue(SimSectors::Kind& r, SectorKind kind) { r.kind = kind; }
  static void SetValue(SimSectors::C2& r, std::uint32_t bits) { r.bits = bits; }

  SimSectors ReadSectors(const json& j, const std::string& where) const {
    ExpectObject(j, where, {"count", "unreadable", "kinds", "c2", "kbps", "data_file"});
    SimSectors s;
    if (!j.contains("count")) Fail(where, "\"count\" is missing");
    // Read before the ranges, which are checked against it. The lower limit of 1 refuses a disc
    // without sectors.
    s.count = Integer<std::uint32_t>(j["count"], where + ".count", 1, 0xFFFFFFFF);
    if (j.contains("kbps")) s.kbps = Integer<std::uint32_t>(j["kbps"], where + ".kbps", 0, 100'000'000);
    if (j.contains("data_file")) {
      const std::string at = where + ".data_file";
      if (!j["data_file"].is_string()) Fail(at, fmt::format("{} is not a text", Shown(j["data_file"])));
      s.dataFile = j["data_file"].get<std::string>();
      if (s.dataFile.empty()) Fail(at, "an empty name");
      // The bus file's name is more than a label here: a relative data_file is looked up from its
      // folder, wherever the program runs. An absolute one replaces the folder altogether, as the
      // / of std::filesystem::path does.
      s.dataPath = std::filesystem::path(file_).parent_path() / std::filesystem::path(s.dataFile);
      std::error_code ec;
      // With ec given, a missing file or a failing lookup yields false instead of an exception, so
      // both end in the same message as a folder.
      if (!std::filesystem::is_regular_file(s.dataPath, ec))
        Fail(at, fmt::format("{} is not a file that can be read", Shown(j["data_file"])));
    }
    s.unreadable = ReadRanges<SimSectors::Unreadable>(j, where, "unreadable", s.count, "sense",
                                                      [&](const json& v, const std::string& at) { return Hex(v, at); });
    s.kinds = ReadRanges<SimSectors::Kind>(j, where, "kinds", s.count, "kind",
                                           [&](const json& v, const std::string& at) { return KindNamed(v, at); });
    s.c2 = ReadRanges<SimSectors::C2>(j, where, "c2", s.count, "bits", [&](const json& v, const std::string& at) {
      return Integer<std::uint32_t>(v, at, 1, kC2BitsPerSector);
    });
    return s;
  }

  SimDevice ReadDevice(const json& j, const std::string& where) const {
    ExpectObject(j, where, {"target", "lun", "delay_us", "inquiry", "read_capacity", "read_disc_information", "read_atip",
                            "commands", "sectors"});
    SimDevice d;
    // The target is the only member a device must give; a missing lun or delay_us keeps the 0 of
    // SimDevice.
    if (!j.contains("target")) Fail(where, "\"target\" is missing");
    d.target = Integer<std::uint8_t>(j["target"], where + ".target", 0, 255);
    if (j.contains("lun")) d.lun = Integer<std::uint8_t>(j["lun"], where + ".lun", 0, 255);
    if (j.contains("delay_us")) d.delay_us = Integer<std::uint32_t>(j["delay_us"], where + ".delay_us", 0, kMaxDelayUs);
    // An absent member leaves its Replies empty, which means that the device lacks the command.
    auto reply = [&](const char* name, Replies& out) {
      if (j.contains(name)) out = ReadReplies(j[name], where + "." + name);
    };
    reply("inquiry", d.inquiry);
    reply("read_capacity", d.read_capacity);
    reply("read_disc_information", d.read_disc_information);
    reply("read_atip", d.read_atip);
    if (j.contains("commands")) d.commands = ReadCommands(j["commands"], where + ".commands");
    if (j.contains("sectors")) d.sectors = ReadSectors(j["sectors"], where + ".sectors");
    return d;
  }

  SimAdapter ReadAdapter(const json& j, const std::string& where) const {
    ExpectObject(j, where, {"invalid", "identifier", "identifier_hex", "scsi_id", "max_transfer", "devices"});
    SimAdapter a;
    if (j.contains("invalid")) a.invalid = Boolean(j["invalid"], where + ".invalid");
    // Both members fill the same 16 bytes, so neither could win without the other being ignored.
    if (j.contains("identifier") && j.contains("identifier_hex"))
      Fail(where, "give \"identifier\" or \"identifier_hex\", not both");
    std::vector<std::uint8_t> id;
    if (j.contains("identifier")) {
      const std::string text = Latin1(j["identifier"], where + ".identifier");
      id.assign(text.begin(), text.end());
    } else if (j.contains("identifier_hex")) {
      id = Hex(j["identifier_hex"], where + ".identifier_hex");
    }
    // The array starts as zeros, so a shorter identifier is padded with NULs; of a longer one the
    // first 16 bytes are kept.
    for (std::size_t i = 0; i < id.size() && i < a.identifier.size(); ++i) a.identifier[i] = id[i];
    if (j.contains("scsi_id")) a.scsi_id = Integer<std::uint8_t>(j["scsi_id"], where + ".scsi_id", 0, 255);
    if (j.contains("max_transfer"))
      a.max_transfer = Integer<std::uint32_t>(j["max_transfer"], where + ".max_transfer", 0, 0xFFFFFFFF);
    if (j.contains("devices")) {
      const json& devices = j["devices"];
      if (!devices.is_array()) Fail(where + ".devices", "must be a list");
      std::set<std::pair<int, int>> seen;
      for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string at = fmt::format("{}.devices[{}]", where, i);
        SimDevice d = ReadDevice(devices[i], at);
        // Target and LUN together are the address of a device on its adapter. Several LUNs may
        // share a target, and another adapter may use the same pair again, since the set is new
        // for each adapter.
        if (!seen.emplace(d.target, d.lun).second)
          Fail(at, fmt::format("a second device at target {} and LUN {}", d.target, d.lun));
        a.devices.push_back(std::move(d));
      }
    }
    return a;
  }

  SimPlatform ReadPlatform(const json& j, const std::string& where) const {
    ExpectObject(j, where, {"windows_directory", "platform_id", "files"});
    SimPlatform p;
    if (j.contains("windows_directory")) p.windows_directory = Latin1(j["windows_directory"], where + ".windows_directory");
    if (j.contains("platform_id"))
      p.platform_id = Integer<std::uint32_t>(j["platform_id"], where + ".platform_id", 0, 0xFFFFFFFF);
    if (j.contains("files")) {
      const json& files = j["files"];
      if (!files.is_array()) Fail(where + ".files", "must be a list");
      for (std::size_t i = 0; i < files.size(); ++i)
        p.files.push_back(Latin1(files[i], fmt::format("{}.files[{}]", where, i)));
    }
    return p;
  }

  // Every member is optional and an absent one keeps the default in BusDescription, so {} is a
  // valid bus without adapters and with a manager_status of 1.
  BusDescription ReadBus(const json& j) const {
    ExpectObject(j, "", {"platform", "manager_status", "adapters"});
    BusDescription bus;
    if (j.contains("platform")) bus.platform = ReadPlatform(j["platform"], "platform");
    if (j.contains("manager_status"))
      bus.manager_status = Integer<std::uint8_t>(j["manager_status"], "manager_status", 0, 255);
    if (j.contains("adapters")) {
      const json& adapters = j["adapters"];
      if (!adapters.is_array()) Fail("adapters", "must be a list");
      if (adapters.size() > 255) Fail("adapters", fmt::format("{} adapters; at most 255", adapters.size()));
      for (std::size_t i = 0; i < adapters.size(); ++i)
        bus.adapters.push_back(ReadAdapter(adapters[i], fmt::format("adapters[{}]", i)));
    }
    return bus;
  }

 private:
  // A copy of its own, since the constructor is only given a view.
  std::string file_;
};

}  // namespace

const SimSectors::Unreadable* SimSectors::FirstUnreadable(std::uint32_t lba, std::uint32_t n) const {
  // Needed for correctness, not just speed: with a range 5-10, lba 7 and n 0, the test at the end
  // would find 5 < 7 and report a sector nobody asked for.
  if (n == 0) return nullptr;
  // Computed in 64 bits, since lba FFFFFFFFh with n 2 would wrap round to 1 in 32 bits and miss a
  // range at the top.
  const std::uint64_t end = std::uint64_t{lba} + n;  // one past the last sector asked for
  // The first range that ends at or after lba.
  const auto it = std::lower_bound(unreadable.begin(), unreadable.end(), lba,
                                   [](const Unreadable& u, std::uint32_t at) { return u.last < at; });
  // With ranges 10-19 and 30-39, lba 20 and n 10 give an end of 30; the search stops at 30-39, and
  // 30 < 30 fails, so all ten sectors read. With n 11 the end is 31 and that range is returned.
  // The pointer leads into the vector and lasts only while that stays unchanged.
  return it != unreadable.end() && it->first < end ? &*it : nullptr;
}

namespace {

// The range of `ranges` (in order, apart) that holds lba; nullptr for none.
template <class Range>
const Range* RangeHolding(const std::vector<Range>& ranges, std::uint32_t lba) {
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), lba,
                                   [](const Range& r, std::uint32_t at) { return r.last < at; });
  // The search finds the first range that does not end before lba. If that one starts after lba,
  // the sector lies in the gap before it.
  return it != ranges.end() && it->first <= lba ? &*it : nullptr;
}

}  // namespace

// Does not compare lba with count; a sector past the end of the disc lies outside the ranges a bus
// file can give and so counts as Mode 1.
SectorKind SimSectors::KindOf(std::uint32_t lba) const {
  const Kind* k = RangeHolding(kinds, lba);
  return k ? k->kind : SectorKind::Mode1;
}

std::uint32_t SimSectors::C2BitsOf(std::uint32_t lba) const {
  const C2* c = RangeHolding(c2, lba);
  return c ? c->bits : 0;
}

// These names are part of the file format: KindNamed accepts them and the bus file writer puts
// them out, so changing one makes existing files unreadable.
std::string_view SectorKindName(SectorKind kind) {
  switch (kind) {
    case SectorKind::Mode1: return "mode1";
    case SectorKind::Mode2: return "mode2";
    case SectorKind::Form2: return "form2";
    case SectorKind::Audio: return "audio";
  }
  return "mode1";
}

// Goes through the whole map, because the longest match need not be the first. With keys 12 and 12
// 01, a CDB of 12 01 80 gets the replies of the second and one of 12 00 00 those of the first. The
// result points into commands.
const Replies* SimDevice::CommandReplies(std::span<const std::uint8_t> cdb) const {
  const Replies* found = nullptr;
  std::size_t longest = 0;
  for (const auto& [prefix, replies] : commands) {
    // The size must be compared before std::equal runs, which reads as many bytes from cdb as the
    // prefix has.
    if (prefix.size() > longest && prefix.size() <= cdb.size() && std::equal(prefix.begin(), prefix.end(), cdb.begin())) {
      found = &replies;
      longest = prefix.size();
    }
  }
  return found;
}

std::size_t CdbLengthOf(std::uint8_t operationCode) {
  // The top three bits are the group: 28h is 0010 1000 in binary, so 28h >> 5 is 1 and the CDB has
  // 10 bytes.
  switch (operationCode >> 5) {
    case 0: return 6;
    case 1:
    case 2: return 10;
    case 4: return 16;
    case 5: return 12;
    // Groups 3, 6 and 7. Returning the maximum means that ReadCommands does not refuse a key it
    // cannot judge.
    default: return kMaxCdbLength;
  }
}

namespace {

// Where the JSON reader is while it reads, as the error messages name a
// place ("adapters[0].devices[1].commands"), with the members each object
// has given so far. The reader itself lets a member given twice silently
// replace the first; a bus file with two answers for one thing is refused.
class DuplicateMembers {
 public:
  explicit DuplicateMembers(const Reader& reader) : reader_(reader) {}

  // Called by the parser for every event; returning true keeps the value. Fail leaves the parse by
  // an exception, so the first duplicate ends it.
  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: Open(false); break;
      case json::parse_event_t::array_start: Open(true); break;
      case json::parse_event_t::key: {
        // A key comes only inside an object that has been opened, so there is always a frame here.
        Frame& object = frames_.back();
        object.member = parsed.get<std::string>();
        if (!object.members.insert(object.member).second)
          reader_.Fail(Place(frames_.size() - 1),
                       fmt::format("member {} is given twice", Shown(json(object.member))));
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // The frame goes first, so that Next counts the finished list or object as an element of
        // the array around it and not as one of its own. After the top-level value no frame is
        // left, which Next allows for.
        frames_.pop_back();
        Next();
        break;
      case json::parse_event_t::value: Next(); break;
    }
    return true;
  }

 private:
  // One list or object that has been opened and not yet closed; `array` tells whether index or
  // member is in use.
  struct Frame {
    bool array = false;
    std::size_t index = 0;     // in an array: the element being read
    std::string member;        // in an object: the member being read
    std::set<std::string> members;
  };
  void Open(bool array) {
    frames_.push_back({});
    frames_.back().array = array;
  }
  // A value has been read: an array moves on to its next element.
  void Next() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
  }
  // The place of the value that frame `upTo` holds, from the top level.
  std::string Place(std::size_t upTo) const {
    std::string where;
    // Each frame inside upTo is placed by the one around it. With member "adapters" in frame 0 and
    // index 0 in frame 1, Place(2) gives "adapters[0]"; the duplicate check passes the innermost
    // frame, and so names the object and not the member in it.
    for (std::size_t i = 1; i <= upTo; ++i) {
      const Frame& outer = frames_[i - 1];
      if (outer.array) {
        where += fmt::format("[{}]", outer.index);
      } else {
        where += (where.empty() ? "" : ".") + outer.member;
      }
    }
    return where.empty() ? "top level" : where;
  }

  // Only referred to, so the Reader must outlive the parse.
  const Reader& reader_;
  std::vector<Frame> frames_;
};

}  // namespace

BusDescription ParseBusDescription(std::string_view text, std::string_view fileName) {
  Reader reader(fileName);
  // The JSON reader takes a NUL byte for the end of the text and would
  // silently drop whatever follows it; JSON has no place for one.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos)
    reader.Fail("", fmt::format("a NUL byte at offset {} is not JSON", nul));
  json j;
  try {
    // A duplicate member arrives as BusFileError, which is not a json::exception, so it passes the
    // handler below with its place intact.
    j = json::parse(text, DuplicateMembers(reader));
  } catch (const json::exception& e) {
    // A syntax error, or a number too large for a double (out_of_range).
    // nlohmann's text starts with "[json.exception.parse_error.N] "; keep what
    // follows, which quotes the token read, cut short.
    std::string what = e.what();
    if (auto pos = what.find("] "); pos != std::string::npos) what.erase(0, pos + 2);
    reader.Fail("", CutShort(what, 200));
  }
  return reader.ReadBus(j);
}

BusDescription LoadBusFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  // Only a regular file is read: a device such as /dev/zero or a FIFO would
  // be read without end (a FIFO without a writer would not even open), and a
  // folder is not a bus.
  std::error_code ec;
  // A missing path does not throw here: its status is neither a folder nor an existing file, so it
  // passes both checks and is reported when the open fails.
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) throw BusFileError(fmt::format("{}: is a folder, not a bus file", name));
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw BusFileError(fmt::format("{}: is not a regular file", name));
  const auto tooLarge = [&] {
    return BusFileError(fmt::format("{}: is larger than {} MiB, the most a bus file may hold", name,
                                    kMaxBusFileBytes >> 20));
  };
  // Refuses a large file before any of it is read. If the size cannot be had, the limit in the
  // loop below still holds.
  if (const auto size = std::filesystem::file_size(path, ec); !ec && size > kMaxBusFileBytes) throw tooLarge();

  std::ifstream in(path, std::ios::binary);
  if (!in) throw BusFileError(fmt::format("{}: cannot be read", name));
  // The size is known, but the file may still grow while it is read: one
  // byte past the limit is read at most.
  std::string content;
  std::array<char, 65536> chunk;
  while (in && content.size() <= kMaxBusFileBytes) {
    in.read(chunk.data(), chunk.size());
    // At the end of the file read() fails with fewer bytes than asked for, and gcount() tells how
    // many came. A file of 100,000 bytes arrives as 65,536 and then 34,464.
    content.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Only bad() counts as an error, as the fail and end-of-file bits are set by every normal end.
  if (in.bad()) throw BusFileError(fmt::format("{}: cannot be read", name));
  if (content.size() > kMaxBusFileBytes) throw tooLarge();
  return ParseBusDescription(content, name);
}

std::string_view SampleBusJson() { return kSampleBusJson; }

// Parsed anew on each call and held to the same checks as a file from disk, so a mistake in the
// sample throws BusFileError here.
BusDescription SampleBus() { return ParseBusDescription(kSampleBusJson, "sample-bus.json"); }

}  // namespace orvane::scsi
