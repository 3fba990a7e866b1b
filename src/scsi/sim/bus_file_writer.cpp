/*
 * Renders a BusDescription as the JSON text that ParseBusDescription reads, and saves it.
 * BusDescriptionJson builds the document from the adapters down to single replies, with bytes as
 * hex and Latin-1 text as UTF-8; many members that hold their default are left out, since the
 * reader fills them in again. SaveBusFile writes the text to a part file beside the target and
 * renames it into place, removing the part file when a later step fails. The JSON type keeps
 * members in the order they are added, so that order is the layout of the file.
 */
#include "scsi/sim/bus_file_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

#include "common/latin1.h"

namespace orvane::scsi {

namespace {

using Json = nlohmann::ordered_json;

// Gives "12 00" for the bytes 12h 00h, and an empty text for no bytes; the reader takes both back.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += fmt::format("{:02x}", b);
  }
  return out;
}

Json ReplyKindJson(const Reply& reply) {
  switch (reply.kind) {
    case Reply::Kind::Data: return {{"data", Hex(reply.bytes)}};
    case Reply::Kind::Sense: return {{"sense", Hex(reply.bytes)}};
    case Reply::Kind::Error: return {{"status", "error"}};
    case Reply::Kind::Aborted: return {{"status", "aborted"}};
    case Reply::Kind::Busy: return {{"status", "busy"}};
  }
  return {};
}

Json ReplyJson(const Reply& reply) {
  Json j = ReplyKindJson(reply);
  // Tests for a value, not for 0: a reply with a delay of 0 overrides the device's delay and must
  // survive the round trip.
  if (reply.delay_us) j["delay_us"] = *reply.delay_us;
  return j;
}

Json RepliesJson(const Replies& replies) {
  // A single reply is written without a list around it; ReadReplies takes both forms to mean the
  // same.
  if (replies.list.size() == 1) return ReplyJson(replies.First());
  Json list = Json::array();
  for (const Reply& reply : replies.list) list.push_back(ReplyJson(reply));
  return list;
}

Json DeviceJson(const SimDevice& d) {
  Json j;
  j["target"] = d.target;
  if (d.lun != 0) j["lun"] = d.lun;
  if (d.delay_us != 0) j["delay_us"] = d.delay_us;
  const std::pair<const char*, const Replies*> kinds[] = {{"inquiry", &d.inquiry},
                                                          {"read_capacity", &d.read_capacity},
                                                          {"read_disc_information", &d.read_disc_information},
                                                          {"read_atip", &d.read_atip}};
  // An empty Replies is expressed by leaving the member out, since the reader refuses an empty
  // list.
  for (const auto& [name, replies] : kinds)
    if (!replies->empty()) j[name] = RepliesJson(*replies);
  if (!d.commands.empty()) {
    Json commands = Json::object();
    for (const auto& [prefix, replies] : d.commands) commands[Hex(prefix)] = RepliesJson(replies);
    j["commands"] = std::move(commands);
  }
  if (d.sectors) {
    Json sectors = Json::object();
    sectors["count"] = d.sectors->count;
    Json unreadable = Json::array();
    for (const auto& u : d.sectors->unreadable)
      unreadable.push_back({{"first", u.first}, {"last", u.last}, {"sense", Hex(u.sense)}});
    if (!unreadable.empty()) sectors["unreadable"] = std::move(unreadable);
    Json kinds = Json::array();
    for (const auto& k : d.sectors->kinds)
      kinds.push_back({{"first", k.first}, {"last", k.last}, {"kind", SectorKindName(k.kind)}});
    if (!kinds.empty()) sectors["kinds"] = std::move(kinds);
    Json c2 = Json::array();
    for (const auto& c : d.sectors->c2) c2.push_back({{"first", c.first}, {"last", c.last}, {"bits", c.bits}});
    if (!c2.empty()) sectors["c2"] = std::move(c2);
    if (d.sectors->kbps != 0) sectors["kbps"] = d.sectors->kbps;
    // The name as it was given, not dataPath, so a relative one is looked up from the folder of
    // the file being written.
    if (!d.sectors->dataFile.empty()) sectors["data_file"] = d.sectors->dataFile;
    j["sectors"] = std::move(sectors);
  }
  return j;
}

// The identifier as text where every byte before the trailing NULs is a
// printable Latin-1 character, and as hex otherwise (a NUL or a control byte
// inside), so that a reader of the file sees what the adapter said.
void PutIdentifier(Json& j, const std::array<std::uint8_t, 16>& identifier) {
  // Trailing NULs are dropped because the reader pads with zeros: "ABC" and 13 NULs end at 3 and
  // come back as the same 16 bytes.
  std::size_t end = identifier.size();
  while (end > 0 && identifier[end - 1] == 0) --end;
  if (end == 0) return;
  const std::vector<std::uint8_t> bytes(identifier.begin(), identifier.begin() + static_cast<std::ptrdiff_t>(end));
  const bool printable = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) {
    return (b >= 0x20 && b < 0x7F) || b >= 0xA0;
  });
  if (printable)
    j["identifier"] = Latin1ToUtf8(std::string(bytes.begin(), bytes.end()));
  else
    j["identifier_hex"] = Hex(bytes);
}

Json AdapterJson(const SimAdapter& a) {
  // An explicit object, so that an adapter with nothing to say becomes {} and not null, which the
  // reader would refuse.
  Json j = Json::object();
  if (a.invalid) j["invalid"] = true;
  PutIdentifier(j, a.identifier);
  // Written for every valid adapter, even when it is the default; only an invalid adapter with the
  // default leaves it out.
  if (a.scsi_id != SimAdapter{}.scsi_id || !a.invalid) j["scsi_id"] = a.scsi_id;
  if (a.max_transfer != SimAdapter{}.max_transfer) j["max_transfer"] = a.max_transfer;
  if (!a.devices.empty()) {
    Json devices = Json::array();
    for (const SimDevice& d : a.devices) devices.push_back(DeviceJson(d));
    j["devices"] = std::move(devices);
  }
  return j;
}

[[noreturn]] void CannotWrite(const std::filesystem::path& path, const std::string& why) {
  throw BusFileError(fmt::format("{}: cannot be written ({})", path.string(), why));
}

}  // namespace

std::string BusDescriptionJson(const BusDescription& bus) {
  Json doc = Json::object();
  // Left out only when the whole platform equals the default; otherwise all three members are
  // written.
  if (bus.platform != SimPlatform{}) {
    Json files = Json::array();
    for (const std::string& f : bus.platform.files) files.push_back(Latin1ToUtf8(f));
    doc["platform"] = {{"windows_directory", Latin1ToUtf8(bus.platform.windows_directory)},
                       {"platform_id", bus.platform.platform_id},
                       {"files", std::move(files)}};
  }
  doc["manager_status"] = bus.manager_status;
  Json adapters = Json::array();
  for (const SimAdapter& a : bus.adapters) adapters.push_back(AdapterJson(a));
  doc["adapters"] = std::move(adapters);
  return doc.dump(2) + "\n";
}

void SaveBusFile(const std::filesystem::path& path, const BusDescription& bus, bool replace) {
  // Built before the disk is touched, so a failure while building leaves no part file behind.
  const std::string text = BusDescriptionJson(bus);
  std::error_code ec;
  if (!replace && std::filesystem::exists(path, ec))
    throw BusFileError(fmt::format("{}: already exists", path.string()));

  // A name of our own beside the file, so that the rename stays within one
  // file system and a reader never sees half a file.
  std::filesystem::path part;
  std::FILE* file = nullptr;
  std::random_device random;
  // "wb" would empty an existing file, so a name already taken is skipped and another drawn, up to
  // 16 times. A failed open is not retried, as another name would hardly help with a missing
  // folder.
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    part = path;
    part += fmt::format(".{:08x}.part", random());
    if (std::filesystem::exists(part, ec)) continue;
    errno = 0;
    file = std::fopen(part.string().c_str(), "wb");
    if (!file) CannotWrite(path, std::generic_category().message(errno));
  }
  if (!file) CannotWrite(path, "no free name for the file being written");
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Kept at once, since fclose may overwrite the errno that fwrite left.
  const int saved = errno;
  // fclose writes out what is still buffered, so a full disk may show only here, after an fwrite
  // that seemed to succeed.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::filesystem::remove(part, ec);
    CannotWrite(path, std::generic_category().message(written ? errno : saved));
  }
  // Checked again: the file may have appeared while the drives were read.
  if (!replace && std::filesystem::exists(path, ec)) {
    std::filesystem::remove(part, ec);
    throw BusFileError(fmt::format("{}: already exists", path.string()));
  }
  std::filesystem::rename(part, path, ec);
  if (ec) {
    // The text is taken first, because remove() reuses ec and would replace the reason.
    const std::string why = ec.message();
    std::filesystem::remove(part, ec);
    CannotWrite(path, why);
  }
}

}  // namespace orvane::scsi
