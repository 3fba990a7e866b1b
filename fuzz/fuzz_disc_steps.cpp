// The INFO command over arbitrary drive answers: data of any length (short,
// empty, longer than asked for), sense data of any shape, error and abort
// statuses, and commands the drive lacks, for a drive at any host adapter
// and target.
//
// Input: host adapter, target, the gauge's maximum before the command (4
// bytes), then the READ CAPACITY, READ DISC INFORMATION and READ TOC/PMA/ATIP
// replies (kind, length, bytes; see ByteReader::Reply), then the drive's
// answers about itself: GET CONFIGURATION of every feature from feature 0,
// GET CONFIGURATION from any other feature (each kind, a two-byte length up
// to 1100, bytes), and MODE SENSE(10) of page 2Ah (a Reply).
//
// Invariants:
//  - the commands go to the drive of the entry, in order, each step only
//    after the one before succeeded, with the standard transfer lengths;
//  - no step reads the data buffer past its transfer length (poisoned);
//  - every report is whole lines of the known forms, in the known order,
//    and the lines agree with one another (key and manufacturer, code and
//    strategy);
//  - the gauge: 0 <= progress <= maximum; the only error is the gauge's
//    refusal, raised exactly when the lead-out start lies before 00:02;
//  - a short answer reports exactly as the same answer filled out with zeros
//    (nothing of earlier memory shows through);
//  - a second INFO on the same drive reports the same;
//  - request memory is released on every path (LeakSanitizer);
//  - the drive's capabilities: asked after every INFO that raised no error,
//    GET CONFIGURATION first from feature 0, then from ascending features,
//    at most 16 times, MODE SENSE(10) once, each with its standard CDB and
//    length; their lines end the report and are exactly those of what was
//    kept, feature codes ascending, writes only where features were read.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "disc/drive_caps.h"
#include "disc/manufacturer.h"
#include "disc/steps.h"
#include "fuzz_support.h"
#include "app/handlers.h"
#include "app/headless_form.h"

namespace {

using namespace orvane;
using fuzz::Violated;

constexpr std::string_view kRefusal = "Value must be between 1 and 2147483647";

struct Input {
  int hostAdapter = 0;
  int targetId = 0;
  std::int32_t gaugeMax = 100;
  std::optional<scsi::Reply> capacity, discInfo, atip;
  std::optional<scsi::Reply> featuresFirst, featuresLater, capabilities;
};

constexpr std::uint32_t kFeatureLength = disc::kFeatureListLength;
constexpr std::uint32_t kPageLength = disc::kCapabilitiesLength;

// A reply whose data may pass the 1000 bytes GET CONFIGURATION asks for.
std::optional<scsi::Reply> LongReply(fuzz::ByteReader& in) {
  const unsigned kind = in.Byte() % 5;
  const std::size_t length = ((std::size_t{in.Byte()} << 8) | in.Byte()) % 1101;
  std::vector<std::uint8_t> bytes = in.Bytes(length);
  if (kind == 4) return std::nullopt;
  return scsi::Reply{static_cast<scsi::Reply::Kind>(kind), std::move(bytes)};
}

struct Outcome {
  std::vector<std::string> report;
  std::int32_t gaugeMax = 0, gaugeProgress = 0;
  std::string error;
  std::vector<std::uint8_t> opcodes;
  std::vector<unsigned> featureStarts;  // GET CONFIGURATION of every feature, in order
  int modeSenses = 0;
  std::optional<disc::DriveCapabilities> drive;
  bool operator==(const Outcome&) const = default;
};

std::vector<std::string> WithoutDriveLines(const Outcome& o);

Outcome RunInfo(const Input& in, int times) {
  scsi::BusDescription bus;
  bus.adapters.resize(static_cast<std::size_t>(in.hostAdapter) + 1);
  scsi::SimDevice drive;
  drive.target = static_cast<std::uint8_t>(in.targetId);
  drive.read_capacity = in.capacity;
  drive.read_disc_information = in.discInfo;
  drive.read_atip = in.atip;
  // The first round and every later one answer apart, each the same every
  // time, so that a second INFO meets the same drive.
  if (in.featuresFirst) drive.commands[{0x46, 0x00, 0x00, 0x00}] = *in.featuresFirst;
  if (in.featuresLater) drive.commands[{0x46, 0x00}] = *in.featuresLater;
  if (in.capabilities) drive.commands[{0x5A}] = *in.capabilities;
  bus.adapters.back().devices.push_back(drive);
  scsi::SimulatedManager sim(std::move(bus));
  fuzz::PoisoningManager aspi(sim);

  app::Program program(aspi, sim);
  app::HeadlessForm form;
  scsi::DiskDevices device;
  device.HostAdapter = static_cast<std::uint16_t>(in.hostAdapter);
  device.TargetId = static_cast<std::uint16_t>(in.targetId);
  device.DeviceType = 5;
  // INFO takes the address from the scan's record of the selected entry.
  program.cdromDrives.push_back(device);
  form.AddDriveEntry(app::DriveEntry(device));
  form.SelectDriveEntry(0);
  form.gauge.SetMaxValue(in.gaugeMax);

  Outcome out;
  for (int i = 0; i < times; ++i) {
    sim.ClearSent();
    Outcome run;
    try {
      app::InfoCommand(form, program);
    } catch (const app::GaugeRangeError& e) {
      run.error = e.what();
    }  // anything else escapes and ends the run as a crash
    run.report = form.report;
    run.gaugeMax = form.gauge.MaxValue();
    run.gaugeProgress = form.gauge.Progress();
    run.drive = program.drive;
    const std::vector<std::string> discLines = WithoutDriveLines(run);
    for (const auto& block : sim.SentCommands()) {
      if (block.SRB_HaId != in.hostAdapter || block.SRB_Target != in.targetId)
        Violated("command sent to another drive");
      // The drive's capability commands end INFO: nothing follows them.
      const bool features = block.CDBByte[0] == 0x46 && block.CDBByte[1] == 0x00;
      if (features || block.CDBByte[0] == 0x5A) {
        if (!run.error.empty()) Violated("the drive asked after an error");
        const unsigned start = block.CDBByte[2] * 256u + block.CDBByte[3];
        const std::uint8_t expected[10] = {
            block.CDBByte[0], block.CDBByte[1], features ? block.CDBByte[2] : std::uint8_t{0x2A},
            features ? block.CDBByte[3] : std::uint8_t{0}, 0, 0, 0, features ? std::uint8_t{0x03} : std::uint8_t{0x01},
            features ? std::uint8_t{0xE8} : std::uint8_t{0}, 0};
        if (std::memcmp(block.CDBByte, expected, 10) != 0 || block.SRB_CDBLen != 10 ||
            block.SRB_BufLen != (features ? kFeatureLength : kPageLength))
          Violated("capability command not as issued");
        if (features) {
          if (run.modeSenses > 0) Violated("GET CONFIGURATION after MODE SENSE");
          if (run.featureStarts.empty() ? start != 0 : start <= run.featureStarts.back())
            Violated("starting features not ascending from 0");
          run.featureStarts.push_back(start);
        } else {
          ++run.modeSenses;
        }
        continue;
      }
      if (!run.featureStarts.empty() || run.modeSenses > 0) Violated("a disc command after the drive's");
      // GET CONFIGURATION follows a refused CD command; this drive lacks it.
      const std::uint32_t expectedLength = block.CDBByte[0] == 0x25   ? 8
                                           : block.CDBByte[0] == 0x51 ? 66
                                           : block.CDBByte[0] == 0x43 ? 28
                                           : block.CDBByte[0] == 0x46 ? 8
                                                                      : 0;
      if (block.SRB_BufLen != expectedLength || block.SRB_CDBLen != 10) Violated("unexpected request");
      // The media step asks this only after a CD command was refused as not
      // applicable, and the drive lacks it: the step writes nothing.
      if (block.CDBByte[0] == 0x46) {
        if (discLines.empty() ||
            (discLines.back() != "Request can't perform" && discLines.back() != "ATIP request can't perform"))
          Violated("GET CONFIGURATION without a refused CD command");
        continue;
      }
      run.opcodes.push_back(block.CDBByte[0]);
    }
    if (run.featureStarts.size() > static_cast<std::size_t>(disc::kMaxFeatureRounds))
      Violated("more than 16 GET CONFIGURATION rounds");
    if (run.error.empty() && (run.featureStarts.empty() || run.modeSenses != 1))
      Violated("the drive was not asked once after INFO");
    if (i > 0 && !(run == out)) Violated("a second INFO reported otherwise");
    out = run;
  }
  return out;
}

// "NNm NNs NNf": each at least two digits, at most 255. Returns false when
// the text is not of that form.
bool ParseMsf(std::string_view text, int (&msf)[3]) {
  static constexpr char kUnits[3] = {'m', 's', 'f'};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != ' ') return false;
      ++at;
    }
    const std::size_t begin = at;
    int value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') value = value * 10 + (text[at++] - '0');
    if (at - begin < 2 || at - begin > 3 || value > 255) return false;
    if (fmt::format("{:02}", value) != text.substr(begin, at - begin)) return false;
    if (at >= text.size() || text[at] != kUnits[i]) return false;
    ++at;
    msf[i] = value;
  }
  return at == text.size();
}

bool OneOf(std::string_view line, std::initializer_list<std::string_view> forms) {
  for (std::string_view f : forms)
    if (line == f) return true;
  return false;
}

// "prefix" followed by a number from low to high, in plain decimal.
bool Numbered(std::string_view line, std::string_view prefix, int low, int high, std::string_view suffix = {}) {
  if (line.substr(0, prefix.size()) != prefix || line.size() < prefix.size() + suffix.size()) return false;
  if (line.substr(line.size() - suffix.size()) != suffix) return false;
  const std::string_view digits = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
  if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return false;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}

// The drive's lines end the report: exactly those of what was kept, each of
// a known form; returns the report without them.
std::vector<std::string> WithoutDriveLines(const Outcome& o) {
  std::vector<std::string> r = o.report;
  if (!o.drive) return r;
  const disc::DriveCapabilities& d = *o.drive;
  for (std::size_t i = 1; i < d.features.size(); ++i)
    if (d.features[i].code <= d.features[i - 1].code) Violated("feature codes not ascending");
  // Without a feature list only the capabilities page can tell the loading
  // mechanism (an old drive that answers the page alone).
  if (d.features.empty() && (d.physicalInterface || (d.loading && !(d.page && d.page->loadingMechanism)) ||
                             !d.profiles.empty() || !d.writes.empty() || d.serial || d.firmwareDate))
    Violated("feature values without features");
  for (const auto& p : d.profiles)
    if (p.name != disc::ProfileName(p.profile)) Violated("profile named otherwise than the media step names it");
  const auto lines = disc::DriveCapabilityLines(d);
  if (lines.size() > r.size() || !std::equal(lines.begin(), lines.end(), r.end() - static_cast<std::ptrdiff_t>(lines.size())))
    Violated("the drive's lines do not end the report");
  static constexpr std::string_view kForms[] = {"Drive Interface - ", "Drive Loading - ", "Drive Buffer - ",
                                                "Drive Profiles - ", "Drive Writes - ", "Drive Serial - ",
                                                "Drive Firmware Date - "};
  std::size_t form = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    while (form < std::size(kForms) && lines[i].rfind(kForms[form], 0) != 0) ++form;
    if (form == std::size(kForms)) Violated("drive line of unknown form or order", lines[i]);
    for (char c : lines[i])
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) Violated("unprintable drive line");
    ++form;
  }
  if (!lines.empty() && !lines[0].empty()) Violated("the drive's lines begin with an empty line");
  r.resize(r.size() - lines.size());
  return r;
}

void CheckReport(const Outcome& o, std::int32_t gaugeMaxBefore, std::int32_t usedBlocks) {
  const std::vector<std::string> r = WithoutDriveLines(o);
  auto fail = [&](const char* what) {
    std::string all;
    for (const auto& line : r) all += "\n  \"" + line + "\"";
    Violated(what, all + "\n  error \"" + o.error + "\"");
  };
  if (o.gaugeMax < 0 || o.gaugeProgress < 0 || o.gaugeProgress > o.gaugeMax) fail("gauge out of range");
  if (!o.error.empty() && o.error != kRefusal) fail("an error other than the gauge's refusal");

  static const std::vector<std::uint8_t> kOrder = {0x25, 0x51, 0x43};
  if (o.opcodes.empty() || o.opcodes.size() > 3 || !std::equal(o.opcodes.begin(), o.opcodes.end(), kOrder.begin()))
    fail("commands out of order");
  auto failureLine = [](std::string_view l) {
    return OneOf(l, {"Drive not ready", "Request can't perform", "New Disk in Drive", "Error"});
  };
  // READ CAPACITY or READ DISC INFORMATION failed: their one line, nothing set.
  if (o.opcodes.size() < 3 && !(o.opcodes.size() == 2 && !o.error.empty())) {
    if (r.size() != 1 || !failureLine(r[0]) || !o.error.empty()) fail("a failed step writes one line");
    if (o.gaugeMax != gaugeMaxBefore || o.gaugeProgress != 0) fail("a failed step moved the gauge");
    return;
  }

  std::size_t i = 0;
  auto next = [&]() -> std::string_view {
    if (i >= r.size()) fail("report ends too early");
    return r[i++];
  };
  if (next() != "->") fail("disc information begins with ->");
  if (!OneOf(next(), {"Rewritable Disk", "No Rewritable Disk"})) fail("rewritable line");
  const std::string_view status = next();
  if (!OneOf(status, {"Disk Empty", "Disk Incomplete (Appendable)", "Disk Complete (Last session is closed)", ""}))
    fail("disc status line");
  if (status == "Disk Complete (Last session is closed)") {
    if (o.gaugeMax != 100 || o.gaugeProgress != 100) fail("a closed disc is a full gauge of 100");
  } else {
    constexpr std::string_view kLeadOut = "Last Possible Start Time of Lead-out - ";
    const std::string_view line = next();
    int msf[3];
    if (line.substr(0, kLeadOut.size()) != kLeadOut || !ParseMsf(line.substr(kLeadOut.size()), msf))
      fail("lead-out line");
    const std::int32_t maximum = (msf[0] * 60 + msf[1]) * 75 - 150;
    if (maximum < 0) {
      // The gauge refuses; the command ends here, the gauge as it was.
      if (o.error != kRefusal || i != r.size() || o.opcodes.size() != 2) fail("a lead-out before 00:02 is refused");
      if (o.gaugeMax != gaugeMaxBefore || o.gaugeProgress != 0) fail("the refusal moved the gauge");
      return;
    }
    if (o.gaugeMax != maximum) fail("gauge maximum is not the lead-out's block address");
    if (o.gaugeProgress != std::min(usedBlocks, maximum)) fail("gauge progress is not the used blocks");
  }
  if (!o.error.empty()) fail("an error after the gauge was set");
  if (!Numbered(next(), "Number of Sessions - ", 0, 255)) fail("sessions line");
  if (!OneOf(next(), {"Last Session Empty", "Last Session Incomplete", "", "Last Session Complete"}))
    fail("last session line");
  if (!OneOf(next(), {"CD-DA or CD-ROM Disc", "CD-I Disc", "CD-ROM XA Disc", "Undefined Disk Type", ""}))
    fail("disc type line");
  if (next() != "") fail("disc information ends in an empty line");

  // ATIP: nothing, its one failure line, or the media lines.
  if (i == r.size()) return;
  if (r[i] == "ATIP request can't perform") {
    if (i + 1 != r.size()) fail("the ATIP failure line is the last");
    return;
  }
  const std::string_view media = next();
  if (!OneOf(media, {"Media Type - CD-R", "Media Type - CD-RW", "Media Type - High Speed(10X) CD-RW",
                     "Media Type - Ultra Speed(24X) CD-RW"}))
    fail("media type line");
  constexpr std::string_view kLeadIn = "Start time of Lead-in - ";
  constexpr std::string_view kMark = "  (Media Manufacturer Mark)";
  const std::string_view leadIn = next();
  int msf[3];
  if (leadIn.substr(0, kLeadIn.size()) != kLeadIn || leadIn.size() < kLeadIn.size() + kMark.size() ||
      leadIn.substr(leadIn.size() - kMark.size()) != kMark ||
      !ParseMsf(leadIn.substr(kLeadIn.size(), leadIn.size() - kLeadIn.size() - kMark.size()), msf))
    fail("lead-in line");
  const auto key = disc::ManufacturerKey(static_cast<std::uint8_t>(msf[0]), static_cast<std::uint8_t>(msf[1]),
                                         static_cast<std::uint8_t>(msf[2]));
  if (next() != "Media Manufacturer - " + std::string(disc::ManufacturerName(key))) fail("manufacturer line");
  const int code = msf[2] % 10;
  if (next() != fmt::format("Media Type Code - {}{}", code,
                            code > 4 ? " (Short Strategy I3 write pulse)" : " (Long Strategy I3 write pulse)"))
    fail("media type code line");
  if (!Numbered(next(), "Indicative Target Writing Power - ", 0, 7)) fail("writing power line");
  if (i < r.size() && r[i] == "A1 marker = 0") {
    ++i;
  } else {
    // The CLV speed line stands only where the media line has no speed text.
    if (i < r.size() && Numbered(r[i], "Highest Usable CLV Recording Speed - ", 0, 30, "X")) {
      if (media != "Media Type - CD-R" && media != "Media Type - CD-RW") fail("CLV line after a speed class");
      const std::string_view clv = next();
      if ((clv[clv.size() - 2] - '0') % 2 != 0) fail("CLV speed is twice a code");
    }
    if (!Numbered(next(), "Power Multiplication Factor - ", 0, 7)) fail("power multiplication line");
    if (!Numbered(next(), "Target value of the Modulation/Power function - ", 0, 7)) fail("modulation line");
    if (!Numbered(next(), "Recommended Erase/Write Power Ratio (Peo/Weo) - ", 0, 7)) fail("erase/write line");
  }
  if (i != r.size()) fail("lines after the last ATIP line");
}

std::int32_t UsedBlocksOf(const std::optional<scsi::Reply>& capacity) {
  const auto padded = fuzz::ZeroPadded(capacity, 8);
  if (!padded || padded->kind != scsi::Reply::Kind::Data) return 0;
  const auto& b = padded->bytes;
  return (b[1] << 16) | (b[2] << 8) | b[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader in(data, size);
  Input input;
  input.hostAdapter = in.Byte() % 255;
  input.targetId = in.Byte() % 8;
  input.gaugeMax = static_cast<std::int32_t>(in.U32() & 0x7FFFFFFF);
  input.capacity = in.Reply();
  input.discInfo = in.Reply();
  input.atip = in.Reply();
  input.featuresFirst = LongReply(in);
  input.featuresLater = LongReply(in);
  input.capabilities = in.Reply();

  const Outcome asSent = RunInfo(input, 2);
  CheckReport(asSent, input.gaugeMax, UsedBlocksOf(input.capacity));

  Input padded = input;
  padded.capacity = fuzz::ZeroPadded(input.capacity, 8);
  padded.discInfo = fuzz::ZeroPadded(input.discInfo, 66);
  padded.atip = fuzz::ZeroPadded(input.atip, 28);
  padded.featuresFirst = fuzz::ZeroPadded(input.featuresFirst, kFeatureLength);
  padded.featuresLater = fuzz::ZeroPadded(input.featuresLater, kFeatureLength);
  padded.capabilities = fuzz::ZeroPadded(input.capabilities, kPageLength);
  if (!(RunInfo(padded, 1) == asSent)) Violated("a short answer reads otherwise than the same answer zero-filled");
  return 0;
}
