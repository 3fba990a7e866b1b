#include "scsi/sim/bus_description.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "scsi/aspi.h"
#include "scsi/discovery.h"
#include "scsi/sense.h"
#include "scsi/sim/bus_file_writer.h"
#include "scsi/sim/simulated_manager.h"

namespace orvane::scsi {
namespace {

// The three adapters differ on purpose: one is only marked invalid, one has a text identifier and
// a device, and one gives its identifier in hex. The device's four named replies cover data,
// sense, "error" and "aborted", so each must come out as its own kind.
TEST(BusDescription, ReadsEveryMember) {
  const BusDescription bus = ParseBusDescription(R"({
    "platform": {"windows_directory": "C:\\WINNT", "platform_id": 1, "files": ["C:\\x"]},
    "manager_status": 4,
    "adapters": [
      {"invalid": true},
      {"identifier": "caf\u00e9", "scsi_id": 3, "devices": [
        {"target": 2, "lun": 1, "delay_us": 10,
         "inquiry": {"data": "05 80"}, "read_capacity": {"sense": "70 00 02"},
         "read_disc_information": {"status": "error"}, "read_atip": {"status": "aborted"}}]},
      {"identifier_hex": "00 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51"}
    ]})",
                                                 "bus.json");
  EXPECT_EQ(bus.platform.windows_directory, "C:\\WINNT");
  EXPECT_EQ(bus.platform.platform_id, 1u);
  EXPECT_EQ(bus.platform.files.at(0), "C:\\x");
  EXPECT_EQ(bus.manager_status, 4);
  // This has to stop the test when it fails, because the lines below index adapters 0 to 2 without
  // a check of their own.
  ASSERT_EQ(bus.adapters.size(), 3u);
  EXPECT_TRUE(bus.adapters[0].invalid);
  // "caf" fills bytes 0 to 2, so the accented letter is byte 3. It must take one byte: as UTF-8 it
  // would be C3 A9, byte 3 would be C3 and the 0 expected in byte 4 would be A9.
  EXPECT_EQ(bus.adapters[1].identifier[3], 0xE9);  // Latin-1
  EXPECT_EQ(bus.adapters[1].identifier[4], 0);
  EXPECT_EQ(bus.adapters[1].scsi_id, 3);
  const SimDevice& d = bus.adapters[1].devices.at(0);
  EXPECT_EQ(d.target, 2);
  EXPECT_EQ(d.lun, 1);
  EXPECT_EQ(d.delay_us, 10u);
  // The space in "05 80" only separates bytes and leaves nothing in the result. First() gives the
  // first reply of a member; a lone object, as here, counts as a list of one.
  EXPECT_EQ(d.inquiry.First().bytes, (std::vector<std::uint8_t>{0x05, 0x80}));
  EXPECT_EQ(d.read_capacity.First().kind, Reply::Kind::Sense);
  EXPECT_EQ(d.read_disc_information.First().kind, Reply::Kind::Error);
  EXPECT_EQ(d.read_atip.First().kind, Reply::Kind::Aborted);
  // The hex lists 18 bytes, 00 and then 41 to 51. Byte 15 is 4F, and 50 and 51 are dropped without
  // an error. The leading 00 does not end the identifier, as it would in a C string.
  EXPECT_EQ(bus.adapters[2].identifier[15], 0x4F);  // cut at 16 bytes
}

// Messages are compared whole, so a change of wording in the parser must be made here too. The
// place is a path of member names and indexes counted from 0; a key of "commands" stands in it in
// brackets and quotes, just as the file spells it, including case and trailing spaces.
TEST(BusDescription, RefusesWhatItCannotUseNamingFileAndPlace) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Spaces may stand between bytes but not inside one: "4 6" is refused as a lone digit, while "46
  // " is read as the byte 46 and then clashes with the key "46". Duplicates are thus found twice
  // over, by the same spelling of a member and by the same bytes of a key.
  const Case cases[] = {
      {R"({"adapters": [{"devices": [{"target": 0}, {"target": 1, "read_atip": {"data": "zz"}}]}]})",
       R"(bus.json: adapters[0].devices[1].read_atip.data: "zz" is not hex)"},
      {R"({"adapters": [{"devices": [{"target": 1, "inquiry": {"data": "0"}}]}]})",
       R"(bus.json: adapters[0].devices[0].inquiry.data: "0" is not hex (a digit stands alone))"},
      {R"({"adapters": [{"scsi_id": 256}]})", "bus.json: adapters[0].scsi_id: 256 is not between 0 and 255"},
      {R"({"adapters": [{"devices": [{"lun": 0}]}]})", R"(bus.json: adapters[0].devices[0]: "target" is missing)"},
      {R"({"adapters": [{"devices": [{"target": 1}, {"target": 1}]}]})",
       "bus.json: adapters[0].devices[1]: a second device at target 1 and LUN 0"},
      {R"({"adapter": []})", R"(bus.json: top level: unknown member "adapter")"},
      {R"([])", "bus.json: top level: must be an object"},
      {R"({"adapters": [{"identifier": "\u4e2d"}]})", "bus.json: adapters[0].identifier: character U+4E2D is not Latin-1"},
      {R"({"adapters": [{"devices": [{"target": 1, "inquiry": {"status": "late"}}]}]})",
       R"(bus.json: adapters[0].devices[0].inquiry.status: "late" is not "error", "aborted" or "busy")"},
      // A reply's own delay: a whole number of microseconds, at most 10 minutes.
      {R"({"adapters": [{"devices": [{"target": 1, "inquiry": {"data": "05", "delay_us": -1}}]}]})",
       "bus.json: adapters[0].devices[0].inquiry.delay_us: -1 is not between 0 and 600000000"},
      {R"({"adapters": [{"devices": [{"target": 1, "read_capacity": [{"data": "00"}, {"status": "busy", "delay_us": 0.5}]}]}]})",
       "bus.json: adapters[0].devices[0].read_capacity[1].delay_us: 0.5 is not a whole number"},
      {R"({"adapters": [{"devices": [{"target": 1, "commands": {"00": {"data": "", "delay_us": 600000001}}}]}]})",
       R"(bus.json: adapters[0].devices[0].commands["00"].delay_us: 600000001 is not between 0 and 600000000)"},
      {R"({"adapters": [{"devices": [{"target": 1, "delay_us": 600000001}]}]})",
       "bus.json: adapters[0].devices[0].delay_us: 600000001 is not between 0 and 600000000"},
      {R"({"adapters": [{"devices": [{"target": 1, "inquiry": {"delay_us": 5}}]}]})",
       R"(bus.json: adapters[0].devices[0].inquiry: must hold exactly one of "data", "sense" or "status")"},
      {R"({"adapters": [{"devices": [{"target": 1, "inquiry": {"data": "", "sense": ""}}]}]})",
       R"(bus.json: adapters[0].devices[0].inquiry: must hold exactly one of "data", "sense" or "status")"},
      {R"({"adapters": [{"invalid": 1}]})", "bus.json: adapters[0].invalid: 1 is not true or false"},
      {R"({"manager_status": 1.5})", "bus.json: manager_status: 1.5 is not a whole number"},
      {R"({"adapters": [{"devices": [{"target": 1, "read_capacity": []}]}]})",
       "bus.json: adapters[0].devices[0].read_capacity: an empty list; give at least one reply"},
      {R"({"adapters": [{"devices": [{"target": 1, "read_capacity": [{"data": "00"}, {"sense": "7"}]}]}]})",
       R"(bus.json: adapters[0].devices[0].read_capacity[1].sense: "7" is not hex (a digit stands alone))"},
      {R"({"adapters": [{"devices": [{"target": 1, "read_capacity": [[{"data": "00"}]]}]}]})",
       "bus.json: adapters[0].devices[0].read_capacity[0]: must be an object"},
      {R"({"adapters": [{"devices": [{"target": 1, "commands": {"46": {"data": "00"}, "ad zz": {"data": "00"}}}]}]})",
       R"(bus.json: adapters[0].devices[0].commands["ad zz"]: "ad zz" is not hex)"},
      {R"({"adapters": [{"devices": [{"target": 1, "commands": {"": {"data": "00"}}}]}]})",
       R"(bus.json: adapters[0].devices[0].commands[""]: an empty key would answer every command; give at least one byte)"},
      {R"({"adapters": [{"devices": [{"target": 1, "commands": {"46": {"data": "0"}}}]}]})",
       R"(bus.json: adapters[0].devices[0].commands["46"].data: "0" is not hex (a digit stands alone))"},
      {R"({"adapters": [{"devices": [{"target": 1, "commands": {"46": {"data": "00"}, "4 6": {"data": "00"}}}]}]})",
       R"(bus.json: adapters[0].devices[0].commands["4 6"]: "4 6" is not hex (a digit stands alone))"},
      {R"({"adapters": [{"devices": [{"target": 1, "commands": {"46": {"data": "00"}, "46 ": {"data": "00"}}}]}]})",
       R"(bus.json: adapters[0].devices[0].commands["46 "]: the same bytes as another key)"},
      {R"({"adapters": [{"devices": [{"target": 1, "commands": {"00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10": {"data": "00"}}}]}]})",
       R"(bus.json: adapters[0].devices[0].commands["00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10"]: 17 bytes; a CDB has at most 16)"},
      // A key longer than the CDB its operation code begins could never match.
      {R"({"adapters": [{"devices": [{"target": 1, "commands": {"00 00 00 00 00 00 00": {"data": "00"}}}]}]})",
       R"(bus.json: adapters[0].devices[0].commands["00 00 00 00 00 00 00"]: 7 bytes; a CDB of operation code 00h has 6)"},
      {R"({"adapters": [{"devices": [{"target": 1, "commands": {"46 02 00 00 00 00 00 00 08 00 00": {"data": "00"}}}]}]})",
       R"(bus.json: adapters[0].devices[0].commands["46 02 00 00 00 00 00 00 08 00 00"]: 11 bytes; a CDB of operation code 46h has 10)"},
      {R"({"adapters": [{"devices": [{"target": 1, "commands": {"ad 00 00 00 00 00 00 00 00 24 00 00 00": {"data": "00"}}}]}]})",
       R"(bus.json: adapters[0].devices[0].commands["ad 00 00 00 00 00 00 00 00 24 00 00 00"]: 13 bytes; a CDB of operation code ADh has 12)"},
      // A member given twice: the JSON reader would keep the last one silently.
      {R"({"adapters": [{"devices": [{"target": 1, "commands": {"46": {"data": "00"}, "46": {"data": "01"}}}]}]})",
       R"(bus.json: adapters[0].devices[0].commands: member "46" is given twice)"},
      {R"({"adapters": [{}, {"devices": [{"target": 1, "inquiry": {"data": "05"}, "target": 2}]}]})",
       R"(bus.json: adapters[1].devices[0]: member "target" is given twice)"},
      {R"({"adapters": [], "adapters": []})", R"(bus.json: top level: member "adapters" is given twice)"},
      {R"({"adapters": [{"devices": [{"target": 1, "commands": [{"data": "00"}]}]}]})",
       "bus.json: adapters[0].devices[0].commands: must be an object of CDB prefixes in hex"},
      {R"({"adapters": [{"devices": [{"target": 1, "command": {}}]}]})",
       R"(bus.json: adapters[0].devices[0]: unknown member "command")"},
  };
  for (const Case& c : cases) {
    try {
      ParseBusDescription(c.json, "bus.json");
      // Reached only when the parser threw nothing. ADD_FAILURE records that and lets the loop go
      // on, so one run reports every case that was wrongly accepted; FAIL would leave the test at
      // the first.
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const BusFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Keys as long as the CDB their operation code begins are taken, whatever
// the group: 6, 10, 12 and 16 bytes, and 16 where the code does not tell.
TEST(BusDescription, CommandKeysAsLongAsTheirCdb) {
  // Each key is exactly as long as allowed, the accepting side of the length limits whose refusals
  // are tested above. The first byte decides: 28h gives 10, A8h gives 12, and C0h, a
  // vendor-specific code, gets the full 16.
  const std::pair<const char*, std::size_t> keys[] = {
      {"00 00 00 00 00 00", 6},
      {"28 00 00 00 00 00 00 00 01 00", 10},
      {"a8 00 00 00 00 00 00 00 00 01 00 00", 12},
      {"88 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00", 16},
      {"c0 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", 16},
  };
  for (const auto& [key, length] : keys) {
    const std::string json =
        std::string(R"({"adapters": [{"devices": [{"target": 1, "commands": {")") + key + R"(": {"data": "00"}}}]}]})";
    const BusDescription bus = ParseBusDescription(json, "bus.json");
    // Checked before begin() is dereferenced in the next line, which would be undefined on an
    // empty map.
    ASSERT_EQ(bus.adapters[0].devices[0].commands.size(), 1u) << key;
    EXPECT_EQ(bus.adapters[0].devices[0].commands.begin()->first.size(), length) << key;
  }
  // The length depends on the top three bits of the operation code, so the values tested lie at
  // the edges of those groups. 1Fh is the last of group 0 with 6 bytes, 20h the first of group 1
  // and 5Fh the last of group 2, both with 10. 60h is in group 3, which fixes no length, and gets
  // 16.
  EXPECT_EQ(CdbLengthOf(0x00), 6u);
  EXPECT_EQ(CdbLengthOf(0x1F), 6u);
  EXPECT_EQ(CdbLengthOf(0x20), 10u);
  EXPECT_EQ(CdbLengthOf(0x5F), 10u);
  EXPECT_EQ(CdbLengthOf(0x60), 16u);
  EXPECT_EQ(CdbLengthOf(0x80), 16u);
  EXPECT_EQ(CdbLengthOf(0xA0), 12u);
  EXPECT_EQ(CdbLengthOf(0xBF), 12u);
  EXPECT_EQ(CdbLengthOf(0xFF), 16u);
}

// A list of replies answers the commands of its kind in turn, and its last
// reply repeats; each kind and each device keeps its own count.
// A disc's sectors: read and written back, refused with their place named
// where a range runs past the count, overlaps, comes out of order or has a
// sense that is not hex; and the reads the simulated drive answers.
TEST(BusDescription, Sectors) {
  const BusDescription bus = ParseBusDescription(R"({"adapters": [{"max_transfer": 8192, "devices": [{"target": 1,
      "sectors": {"count": 100, "kbps": 1385, "unreadable": [
        {"first": 10, "last": 12, "sense": "70 00 03 00 00 00 00 0a 00 00 00 00 11 00"},
        {"first": 40, "last": 40, "sense": ""}],
      "kinds": [{"first": 20, "last": 29, "kind": "audio"}, {"first": 50, "last": 59, "kind": "form2"}],
      "c2": [{"first": 22, "last": 23, "bits": 7}]}}]}]})",
                                                 "bus.json");
  const SimDevice& d = bus.adapters[0].devices.at(0);
  ASSERT_TRUE(d.sectors);
  EXPECT_EQ(d.sectors->count, 100u);
  EXPECT_EQ(d.sectors->kbps, 1385u);
  EXPECT_EQ(bus.adapters[0].max_transfer, 8192u);
  ASSERT_EQ(d.sectors->unreadable.size(), 2u);
  EXPECT_EQ(d.sectors->FirstUnreadable(0, 10), nullptr);
  EXPECT_EQ(d.sectors->FirstUnreadable(5, 10), &d.sectors->unreadable[0]);
  EXPECT_EQ(d.sectors->FirstUnreadable(13, 27), nullptr);
  EXPECT_EQ(d.sectors->FirstUnreadable(13, 28), &d.sectors->unreadable[1]);
  EXPECT_EQ(d.sectors->KindOf(19), SectorKind::Mode1);
  EXPECT_EQ(d.sectors->KindOf(20), SectorKind::Audio);
  EXPECT_EQ(d.sectors->KindOf(59), SectorKind::Form2);
  EXPECT_EQ(d.sectors->KindOf(60), SectorKind::Mode1);
  EXPECT_EQ(d.sectors->C2BitsOf(21), 0u);
  EXPECT_EQ(d.sectors->C2BitsOf(23), 7u);
  EXPECT_EQ(ParseBusDescription(BusDescriptionJson(bus), "again.json"), bus);

  struct Case {
    const char* sectors;
    const char* message;
  };
  const std::string at = "bus.json: adapters[0].devices[0].sectors";
  const Case cases[] = {
      {R"({"unreadable": []})", R"(: "count" is missing)"},
      {R"({"count": 0})", ".count: 0 is not between 1 and 4294967295"},
      {R"({"count": 10, "unreadable": [{"first": 8, "last": 10, "sense": "70"}]})",
       ".unreadable[0]: last 10 is past the 10 sectors of \"count\""},
      {R"({"count": 10, "unreadable": [{"first": 5, "last": 4, "sense": "70"}]})",
       ".unreadable[0]: last 4 comes before first 5"},
      {R"({"count": 10, "unreadable": [{"first": 2, "last": 4, "sense": "70"}, {"first": 4, "last": 5, "sense": "70"}]})",
       ".unreadable[1]: first 4 overlaps or comes before the range before it (last 4)"},
      {R"({"count": 10, "unreadable": [{"first": 6, "last": 7, "sense": "70"}, {"first": 1, "last": 2, "sense": "70"}]})",
       ".unreadable[1]: first 1 overlaps or comes before the range before it (last 7)"},
      {R"({"count": 10, "unreadable": [{"first": 1, "last": 1, "sense": "7g"}]})",
       R"(.unreadable[0].sense: "7g" is not hex)"},
      {R"({"count": 10, "unreadable": [{"first": 1, "last": 1}]})", R"(.unreadable[0]: "sense" is missing)"},
      {R"({"count": 10, "data_file": "no-such-image.iso"})",
       R"(.data_file: "no-such-image.iso" is not a file that can be read)"},
      {R"({"count": 10, "data_file": "/etc/shadow"})",
       R"(.data_file: "/etc/shadow" is not a name inside the bus file's folder)"},
      {R"({"count": 10, "data_file": "images/../../disc.iso"})",
       R"(.data_file: "images/../../disc.iso" is not a name inside the bus file's folder)"},
      {R"({"count": 10, "speed": 4})", R"(: unknown member "speed")"},
      {R"({"count": 10, "kinds": [{"first": 0, "last": 3, "kind": "mode3"}]})",
       R"(.kinds[0].kind: "mode3" is not "mode1", "mode2", "form2" or "audio")"},
      {R"({"count": 10, "kinds": [{"first": 0, "last": 3, "kind": "audio"}, {"first": 3, "last": 4, "kind": "audio"}]})",
       ".kinds[1]: first 3 overlaps or comes before the range before it (last 3)"},
      {R"({"count": 10, "kinds": [{"first": 9, "last": 10, "kind": "audio"}]})",
       ".kinds[0]: last 10 is past the 10 sectors of \"count\""},
      {R"({"count": 10, "kinds": [{"first": 2, "last": 3}]})", R"(.kinds[0]: "kind" is missing)"},
      {R"({"count": 10, "c2": [{"first": 2, "last": 3, "bits": 0}]})", ".c2[0].bits: 0 is not between 1 and 2352"},
      {R"({"count": 10, "c2": [{"first": 2, "last": 3, "bits": 2353}]})",
       ".c2[0].bits: 2353 is not between 1 and 2352"},
      {R"({"count": 10, "c2": [{"first": 4, "last": 3, "bits": 1}]})", ".c2[0]: last 3 comes before first 4"},
      {R"({"count": 10, "c2": {"first": 4}})", ".c2: must be a list"},
  };
  for (const Case& c : cases) {
    const std::string json = std::string(R"({"adapters": [{"devices": [{"target": 1, "sectors": )") + c.sectors + "}]}]}";
    try {
      ParseBusDescription(json, "bus.json");
      ADD_FAILURE() << "accepted " << c.sectors;
    } catch (const BusFileError& e) {
      EXPECT_EQ(e.what(), at + c.message);
    }
  }
}

// READ(10) and READ(12) inside the count answer the image's bytes (zeros
// past its end); a block that reaches an unreadable sector fails with its
// sense, one that reaches past the count with ILLEGAL REQUEST, ASC 21h; READ
// CAPACITY answers from the count.
TEST(SimulatedManager, ReadsSectors) {
  const auto image = std::filesystem::temp_directory_path() / "orvane-sectors-image.bin";
  {
    // Binary mode matters because the pattern contains 0Ah, which a text stream on Windows would
    // turn into two bytes, moving everything after it. The enclosing block closes the stream, so
    // all bytes are in the file before the manager reads it.
    std::ofstream out(image, std::ios::binary);
    // The image is one full sector of 2048 bytes and 100 bytes of the next. As 251 does not divide
    // 2048, the second sector starts at another value than the first, and data taken from the
    // wrong sector would show.
    for (int i = 0; i < 2048 + 100; ++i) out.put(static_cast<char>(i % 251));
  }
  const std::string json = R"({"adapters": [{"devices": [{"target": 1, "sectors": {"count": 8, "data_file": ")" +
                           image.filename().string() + R"(", "unreadable": [{"first": 5, "last": 5,
      "sense": "70 00 03 00 00 00 00 0a 00 00 00 00 11 00"}]}}]}]})";
  // The manager keeps the image open while it lives: it goes before the
  // file does (Windows removes no file that is open).
  {
    // The JSON names the image without a directory, and it is found beside the bus file named
    // here. That bus file need not exist: the text is passed in directly and the path serves to
    // locate the image and to name the source in messages.
    SimulatedManager sim(ParseBusDescription(json, (image.parent_path() / "bus.json").string()));
    const auto read = [&](std::vector<std::uint8_t> cdb, std::uint32_t length, std::vector<std::uint8_t>& buffer) {
      // Filled with a value other than 0, so that a 0 found later was written by the drive and not
      // left over.
      buffer.assign(length, 0xEE);
      SRB_ExecSCSICmd b{};
      b.SRB_Cmd = SC_EXEC_SCSI_CMD;
      b.SRB_Flags = SRB_DIR_IN;
      b.SRB_Target = 1;
      b.SRB_BufLen = length;
      b.SRB_BufPointer = buffer.data();
      b.SRB_SenseLen = SENSE_LEN;
      b.SRB_CDBLen = static_cast<std::uint8_t>(cdb.size());
      std::copy(cdb.begin(), cdb.end(), b.CDBByte);
      SendAndWait(sim, b);
      // The returned copy still points at the caller's buffer, which the next call refills.
      // Status, sense and data of one read must therefore be checked before the next read is sent.
      return b;
    };
    std::vector<std::uint8_t> buffer;
    // READ(10) holds the first sector in bytes 2 to 5 and the number of sectors in bytes 7 and 8:
    // here sectors 0 and 1, or 4096 bytes. The second is only partly covered by the image.
    auto b = read({0x28, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 4096, buffer);
    EXPECT_EQ(b.SRB_Status, SS_COMP);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[2048 + 99], (2048 + 99) % 251);
    EXPECT_EQ(buffer[2048 + 100], 0);  // past the image
    // READ(12) holds the number of sectors in bytes 6 to 9. Sectors 4 and 5 are asked for; 4 is
    // good, but 5 is the unreadable one, and it fails the whole command with the sense from the
    // description.
    b = read({0xA8, 0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0}, 4096, buffer);
    EXPECT_EQ(b.SRB_Status, SS_ERR);
    EXPECT_EQ(SenseOf(b), (Sense{0x03, 0x11, 0x00}));
    // Sectors 6, 7 and 8 of a disc that ends at 7. The range starts beyond the unreadable sector
    // 5, so only the end of the disc can cause this error.
    b = read({0x28, 0, 0, 0, 0, 6, 0, 0, 3, 0}, 6144, buffer);
    EXPECT_EQ(b.SRB_Status, SS_ERR);
    EXPECT_EQ(SenseOf(b), (Sense{0x05, 0x21, 0x00}));
    b = read({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, buffer);
    EXPECT_EQ(b.SRB_Status, SS_COMP);
    // READ CAPACITY gives the number of the last sector, not the count, so 8 sectors answer 7. The
    // block length follows as 00 00 08 00, which is 2048; both numbers have their high byte first.
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0, 0, 0, 7, 0, 0, 8, 0}));
    // A transfer shorter than the sectors asked for fills only the buffer.
    b = read({0x28, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 100, buffer);
    EXPECT_EQ(b.SRB_Status, SS_COMP);
  }
  std::filesystem::remove(image);
}

// The kinds of sector as a drive answers them: READ(10) and READ(12) read
// Mode 1 and Mode 2 Form 1 only; READ CD reads the kinds its expected sector
// type names, each sector as long as byte 9 asks, with its C2 pointers; a
// sector it does not read ends the read with 05/64/00 unless an unreadable
// sector comes first.
TEST(SimulatedManager, ReadsCd) {
  SimulatedManager sim(ParseBusDescription(R"({"adapters": [{"devices": [{"target": 1, "sectors": {"count": 10,
      "kinds": [{"first": 2, "last": 3, "kind": "mode2"}, {"first": 4, "last": 5, "kind": "form2"},
                {"first": 6, "last": 9, "kind": "audio"}],
      "c2": [{"first": 7, "last": 7, "bits": 10}],
      "unreadable": [{"first": 9, "last": 9, "sense": "70 00 03 00 00 00 00 0a 00 00 00 00 11 00"}]}}]}]})",
                                           "bus.json"));
  // READ CD of n sectors from lba, expected sector type `type`, byte 9 `fields`.
  const auto readCd = [](std::uint8_t lba, std::uint8_t n, int type, std::uint8_t fields) {
    return std::vector<std::uint8_t>{0xBE, static_cast<std::uint8_t>(type << 2), 0, 0, 0, lba, 0, 0, n, fields, 0, 0};
  };
  struct Case {
    std::vector<std::uint8_t> cdb;
    Sense sense;            // {} when it reads
    std::size_t bytes = 0;  // what it returns when it reads
  };
  const Sense illegalMode{0x05, 0x64, 0x00};
  const Case cases[] = {
      {{0x28, 0, 0, 0, 0, 2, 0, 0, 2, 0}, {}, 4096},                         // Mode 2 Form 1 to READ(10)
      {{0x28, 0, 0, 0, 0, 3, 0, 0, 2, 0}, illegalMode},                      // reaches Form 2
      {{0xA8, 0, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0}, illegalMode},                // audio to READ(12)
      {readCd(0, 8, 0, 0x10), {}, 2 * 2048 + 2 * 2048 + 2 * 2324 + 2 * 2352},  // any type: each its own size
      {readCd(6, 1, 1, 0x10), {}, 2352},                                     // CD-DA
      {readCd(5, 2, 1, 0x10), illegalMode},                                  // CD-DA reaching Form 2
      {readCd(0, 2, 2, 0x10), {}, 4096},                                     // Mode 1
      {readCd(1, 2, 2, 0x10), illegalMode},
      {readCd(2, 4, 3, 0x10), {}, 4 * 2336},                                 // Mode 2 formless
      {readCd(2, 2, 4, 0x10), {}, 4096},                                     // Form 1
      {readCd(3, 2, 4, 0x10), illegalMode},
      {readCd(4, 2, 5, 0x10), {}, 2 * 2324},                                 // Form 2
      {readCd(0, 1, 2, 0xF8), {}, 2352},                                     // the whole Mode 1 sector
      {readCd(2, 1, 4, 0xF8), {}, 2352},                                     // the whole Form 1 sector
      {readCd(6, 2, 1, 0x12), {}, 2 * (2352 + 294)},                         // with C2 pointers
      {readCd(8, 2, 1, 0x10), {0x03, 0x11, 0x00}},                           // the unreadable sector
      {readCd(8, 2, 2, 0x10), illegalMode},                                  // the wrong kind comes first
      {readCd(9, 2, 1, 0x10), {0x05, 0x21, 0x00}},                           // past the disc
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(32 * 1024, 0xEE);
    SRB_ExecSCSICmd b{};
    b.SRB_Cmd = SC_EXEC_SCSI_CMD;
    b.SRB_Flags = SRB_DIR_IN;
    b.SRB_Target = 1;
    b.SRB_BufLen = static_cast<std::uint32_t>(buffer.size());
    b.SRB_BufPointer = buffer.data();
    b.SRB_SenseLen = SENSE_LEN;
    b.SRB_CDBLen = static_cast<std::uint8_t>(c.cdb.size());
    std::copy(c.cdb.begin(), c.cdb.end(), b.CDBByte);
    SendAndWait(sim, b);
    SCOPED_TRACE(testing::PrintToString(c.cdb));
    if (c.sense != Sense{}) {
      EXPECT_EQ(b.SRB_Status, SS_ERR);
      EXPECT_EQ(SenseOf(b), c.sense);
      continue;
    }
    ASSERT_EQ(b.SRB_Status, SS_COMP);
    // Without an image every byte returned is 0 but for the C2 pointers.
    const auto returned = std::find(buffer.begin(), buffer.end(), 0xEE) - buffer.begin();
    EXPECT_EQ(static_cast<std::size_t>(returned), c.bytes);
    if (c.cdb[9] == 0x12) {
      EXPECT_EQ(buffer[2352], 0x00);  // sector 6: no C2 errors
      EXPECT_EQ(buffer[2 * 2352 + 294], 0xFF);  // sector 7: 10 bits from its first pointer byte on
      EXPECT_EQ(buffer[2 * 2352 + 294 + 1], 0xC0);
      EXPECT_EQ(buffer[2 * 2352 + 294 + 2], 0x00);
    }
  }
}

TEST(BusDescription, RepliesInSequence) {
  SimulatedManager sim(ParseBusDescription(R"({"adapters": [{"devices": [
      {"target": 0, "read_capacity": [{"sense": "70 00 06"}, {"status": "error"}, {"data": "01"}],
       "read_atip": {"data": "02"}},
      {"target": 1, "read_capacity": [{"data": "03"}, {"data": "04"}]}]}]})",
                                           "bus.json"));
  const std::uint8_t readCapacity[10] = {0x25};
  const std::uint8_t readAtip[10] = {0x43, 0, 0x04};
  // Packs a result into one number. A success is the first data byte, from 0 to 255; a failure is
  // negative, the status times 100 plus the sense key. SS_ERR is 4, so sense key 6 gives -406 and
  // an error without sense gives -400.
  auto outcome = [&](int target, const std::uint8_t* cdb) {
    const ScsiRequest r = ExecScsiRequest(sim, 0, target, std::span(cdb, 10), 10, 8);
    return r.Succeeded() ? static_cast<int>(r.DataBuffer()[0]) : -r.SenseKey() - 100 * r.RequestBlock().SRB_Status;
  };
  std::vector<int> seen;
  // The three kinds of command take turns, so a count shared between kinds or devices would shift
  // the results. Drive 0 gives -406, -400 and then 1 for its capacity, while drive 1 gives 3 and
  // then 4, and the single ATIP reply stays 2 throughout.
  for (int k = 0; k < 5; ++k) {
    seen.push_back(outcome(0, readCapacity));
    seen.push_back(outcome(0, readAtip));
    seen.push_back(outcome(1, readCapacity));
  }
  // SS_ERR with sense key 6, SS_ERR without sense, then the data 01 for good.
  EXPECT_EQ(seen, (std::vector<int>{-406, 2, 3, -400, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4}));
}

// A reply's own delay_us, and a drive held by another program: a command to
// another drive is answered while the slow one is still out, and "busy"
// reaches no drive (a host adapter status, no target status, no sense).
TEST(BusDescription, ReplyDelaysAndBusy) {
  SRB_ExecSCSICmd slow{};  // outlives the manager, which answers it when it ends
  // Drive 1 has a delay of ten minutes, but both its replies bring their own, 0 and 1
  // microseconds, and these must win, even the 0. If the drive's delay were used, the test would
  // hang for ten minutes instead of failing at once.
  SimulatedManager sim(ParseBusDescription(R"({"adapters": [{"devices": [
      {"target": 0, "commands": {"00": {"data": "", "delay_us": 600000000}}},
      {"target": 1, "delay_us": 600000000, "commands": {"00": [{"status": "busy", "delay_us": 0}, {"data": "", "delay_us": 1}]}}]}]})",
                                           "bus.json"));
  slow.SRB_Cmd = SC_EXEC_SCSI_CMD;
  slow.SRB_Flags = SRB_DIR_IN;
  slow.SRB_Target = 0;
  slow.SRB_SenseLen = SENSE_LEN;
  slow.SRB_CDBLen = 6;
  // The command bytes were left at 0, which is TEST UNIT READY and fits the key "00". The call has
  // to return while the command is still out; waiting for it here would take ten minutes.
  EXPECT_EQ(sim.SendASPI32Command(&slow), SS_PENDING);
  const std::uint8_t tur[6] = {0};
  const ScsiRequest busy = ExecScsiRequest(sim, 0, 1, tur, 6, 0);
  EXPECT_EQ(busy.RequestBlock().SRB_Status, SS_ERR);
  EXPECT_EQ(busy.RequestBlock().SRB_HaStat, HASTAT_TIMEOUT);
  EXPECT_EQ(busy.RequestBlock().SRB_TargStat, 0);
  EXPECT_EQ(busy.SenseKey(), 0);
  // The same command again: "busy" was only the first reply of the list, and the second one
  // succeeds.
  EXPECT_TRUE(ExecScsiRequest(sim, 0, 1, tur, 6, 0).Succeeded());
  // The manager may write this status from another thread, so it is read atomically; a plain read
  // could be a data race.
  EXPECT_EQ(std::atomic_ref<std::uint8_t>(slow.SRB_Status).load(), SS_PENDING);
}

// Other commands are answered by the longest CDB prefix that fits; the four
// named members win over the map; a command no key fits is refused as an
// operation code the drive does not have.
TEST(BusDescription, CommandsAnswerByLongestPrefix) {
  SimulatedManager sim(ParseBusDescription(R"({"adapters": [{"devices": [
      {"target": 0, "read_capacity": {"data": "25"},
       "commands": {"ad": {"data": "01"}, "AD 00 00 00 00 00 00 11": [{"data": "02"}, {"data": "03"}],
                    "ad 00 00 00 00 00 00 11 00 24 00 00": {"data": "04"}, "25": {"data": "05"},
                    "43": {"data": "06"}, "46": {"sense": "70 00 02"}}}]}]})",
                                           "bus.json"));
  // As in the test of sequences, a success is the first data byte and a failure is negative, but
  // here it holds the sense key alone.
  auto outcome = [&](std::vector<std::uint8_t> cdb) {
    const auto r = ExecScsiRequest(sim, 0, 0, cdb, static_cast<int>(cdb.size()), 8);
    return r.Succeeded() ? static_cast<int>(r.DataBuffer()[0]) : -r.SenseKey();
  };
  // Byte 7 is 00 and not 11, so neither longer key fits and the one-byte key "ad" answers.
  EXPECT_EQ(outcome({0xAD, 0, 0, 0, 0, 0, 0, 0x00, 0, 0x24, 0, 0}), 1);
  EXPECT_EQ(outcome({0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0, 0x24, 0, 0}), 4);  // the whole CDB is the longest key
  // Byte 9 is 28 where the 12-byte key has 24, so the next longest key, of 8 bytes, answers with
  // the first reply of its list. The call before it used another key and did not advance this
  // list.
  EXPECT_EQ(outcome({0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0, 0x28, 0, 0}), 2);  // a list, in turn, per key
  EXPECT_EQ(outcome({0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0, 0x28, 0, 0}), 3);
  // A CDB of just the key's 8 bytes still fits. The list is used up by now, so its last reply
  // repeats.
  EXPECT_EQ(outcome({0xAD, 0, 0, 0, 0, 0, 0, 0x11}), 3);
  EXPECT_EQ(outcome({0xAD, 0, 0, 0, 0, 0, 0}), 1);  // a key longer than the CDB does not fit
  EXPECT_EQ(outcome({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0x25);  // the named member wins
  EXPECT_EQ(outcome({0x43, 0, 0x04, 0, 0, 0, 0, 0, 0x1C, 0}), 6);  // no read_atip: the map answers
  EXPECT_EQ(outcome({0x46, 0x01, 0, 0, 0, 0, 0, 0, 8, 0}), -2);
  EXPECT_EQ(outcome({0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x03, 0}), -5);  // no key: ILLEGAL REQUEST
}

TEST(BusDescription, SyntaxErrorsNameTheFile) {
  try {
    ParseBusDescription("{\n  \"adapters\": [\n}", "broken.json");
    FAIL();
  } catch (const BusFileError& e) {
    // rfind with position 0 can only match at the very start, so this checks that the message
    // begins with the file's name.
    EXPECT_EQ(std::string(e.what()).rfind("broken.json: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
}

TEST(BusDescription, TooManyAdapters) {
  std::string json = R"({"adapters": [)";
  // Makes 256 empty adapters, one more than the largest number a byte can hold; ASPI reports the
  // number of host adapters in one byte. The comma goes before each adapter but the first, so the
  // text stays valid JSON and only the number can be refused.
  for (int i = 0; i < 256; ++i) json += i ? ",{}" : "{}";
  json += "]}";
  EXPECT_THROW(ParseBusDescription(json, "b.json"), BusFileError);
}

TEST(BusDescription, LoadsAFile) {
  const auto path = std::filesystem::temp_directory_path() / "orvane-bus-test.json";
  // The stream is a temporary that is destroyed at the end of this statement, which writes out and
  // closes the file before LoadBusFile opens it.
  std::ofstream(path) << R"({"adapters": [{"identifier": "X"}]})";
  EXPECT_EQ(LoadBusFile(path).adapters.size(), 1u);
  std::filesystem::remove(path);
}

TEST(SampleBus, HoldsTheDrivesTheDemoShows) {
  SimulatedManager sim(SampleBus());
  EXPECT_TRUE(CheckAspiInstalled(sim));
  VectorLines lines;
  CdromDrives drives;
  ScanScsiBus(sim, lines, drives);
  // four CD drives, then a DVD+R, a DVD-R, a BD-R, a pressed CD and an audio CD-R with CD-Text
  EXPECT_EQ(drives.size(), 9u);
  EXPECT_NE(std::find(lines.lines.begin(), lines.lines.end(), "ASPI Error at Hostadapter 1"), lines.lines.end());
}

}  // namespace
}  // namespace orvane::scsi
