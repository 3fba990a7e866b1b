// The media ID step over arbitrary answers to GET CONFIGURATION, READ DISC
// STRUCTURE (DVD formats 00h, 11h, 0Eh; BD format 00h) and GET PERFORMANCE,
// on a drive that refuses the ATIP, and the decoders on raw bytes.
//
// Input: the six replies in that order (kind, length, bytes; see
// ByteReader::Reply), then the rest as raw bytes for the decoders.
//
// Invariants:
//  - the step writes nothing or an empty line, then "Media Profile - ", then
//    lines of the known forms in the known order; the program keeps a medium
//    exactly when the step wrote;
//  - a manufacturer ID shown is printable ASCII and not empty; the maker
//    line is the table's name for it;
//  - at most 16 write speeds;
//  - no decoder reads the data buffer past its transfer length (poisoned),
//    nor past the end of the bytes it is given;
//  - a second INFO on the same drive reports the same.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/handlers.h"
#include "app/headless_form.h"
#include "disc/drive_caps.h"
#include "disc/media_id.h"
#include "disc/media_manufacturer.h"
#include "fuzz_support.h"

namespace {

using namespace orvane;
using fuzz::Violated;

bool StartsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

void CheckStepLines(const std::vector<std::string>& lines, const std::optional<disc::Medium>& medium) {
  if (lines.empty()) {
    if (medium) Violated("a medium kept without lines");
    return;
  }
  if (!medium) Violated("lines written without a medium");
  if (lines.size() < 2 || !lines[0].empty() || !StartsWith(lines[1], "Media Profile - ")) Violated("step opening");
  static constexpr std::string_view kOrder[] = {"Book Type - ",     "Layers - ",          "Manufacturer ID - ",
                                                "Media Type ID - ", "Product Revision - ", "Media Manufacturer - "};
  std::size_t next = 0;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    while (next < std::size(kOrder) && !StartsWith(lines[i], kOrder[next])) ++next;
    if (next == std::size(kOrder)) Violated("line of unknown form or order", lines[i]);
    if (kOrder[next] == "Manufacturer ID - ") {
      const std::string id = lines[i].substr(kOrder[next].size());
      if (!disc::UsableManufacturerId(id)) Violated("unusable ID shown", id);
      if (lines.back() != "Media Manufacturer - " + std::string(disc::MediaManufacturerName(id)))
        Violated("maker line does not follow the ID");
    }
    ++next;
  }
  if (medium->writeSpeeds.size() > 16) Violated("more than 16 write speeds");
}

std::vector<std::string> RunInfo(const std::vector<std::optional<scsi::Reply>>& replies) {
  static const char* kKeys[] = {"46",          "ad 00 00 00 00 00 00 00", "ad 00 00 00 00 00 00 11",
                                "ad 00 00 00 00 00 00 0e", "ad 01 00 00 00 00 00 00", "ac"};
  scsi::BusDescription bus;
  bus.adapters.resize(1);
  scsi::SimDevice drive;
  drive.target = 0;
  drive.inquiry = scsi::Reply{scsi::Reply::Kind::Data, {5}};
  drive.read_capacity = scsi::Reply{scsi::Reply::Kind::Data, {0, 0, 0, 0}};
  drive.read_disc_information = scsi::Reply{scsi::Reply::Kind::Data, std::vector<std::uint8_t>(24, 0)};
  drive.read_disc_information.list[0].bytes[22] = 10;  // a lead-out start the gauge takes
  drive.read_atip = scsi::Reply{scsi::Reply::Kind::Sense, {0x70, 0, 0x05}};
  for (std::size_t i = 0; i < replies.size(); ++i) {
    std::vector<std::uint8_t> key;
    for (std::string_view k = kKeys[i]; !k.empty(); k.remove_prefix(std::min<std::size_t>(3, k.size())))
      key.push_back(static_cast<std::uint8_t>(std::stoi(std::string(k.substr(0, 2)), nullptr, 16)));
    if (replies[i]) drive.commands[key] = *replies[i];
  }
  bus.adapters[0].devices.push_back(drive);
  scsi::SimulatedManager sim(std::move(bus));
  fuzz::PoisoningManager aspi(sim);
  app::Program program(aspi, sim);
  app::HeadlessForm form;
  app::StartUp(form, program);

  std::vector<std::string> first;
  for (int run = 0; run < 2; ++run) {
    app::InfoCommand(form, program);
    const auto cdEnd = std::find(form.report.begin(), form.report.end(), disc::kAtipRefusedLine);
    if (cdEnd == form.report.end()) Violated("the CD lines changed");
    std::vector<std::string> step(cdEnd + 1, form.report.end());
    // What the drive can do comes last, after the media step's lines (the
    // drive's GET CONFIGURATION of every feature takes the "46" answer too).
    if (program.drive) {
      const std::vector<std::string> driveLines = disc::DriveCapabilityLines(*program.drive);
      if (step.size() < driveLines.size() || !std::equal(driveLines.rbegin(), driveLines.rend(), step.rbegin()))
        Violated("the drive's lines are not the last");
      step.resize(step.size() - driveLines.size());
    }
    CheckStepLines(step, program.medium);
    if (run == 0) first = step;
    else if (step != first) Violated("a second INFO reported otherwise");
  }
  return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader in(data, size);
  std::vector<std::optional<scsi::Reply>> replies;
  for (int i = 0; i < 6; ++i) replies.push_back(in.Reply());
  RunInfo(replies);

  // The decoders on exactly the bytes left, whatever their number.
  const std::vector<std::uint8_t> rest = in.Bytes(size);
  const std::span<const std::uint8_t> bytes(rest);
  disc::DecodeCurrentProfile(bytes);
  disc::DecodePhysicalFormat(bytes);
  for (const auto& id : {disc::DecodeDvdPlusMediaId(bytes), disc::DecodeDvdMinusMediaId(bytes), disc::DecodeBdMediaId(bytes)})
    if (id && !disc::UsableManufacturerId(id->manufacturerId)) Violated("decoder gave an unusable ID");
  if (disc::DecodeWriteSpeeds(bytes).size() > 16) Violated("more than 16 write speeds");
  return 0;
}
