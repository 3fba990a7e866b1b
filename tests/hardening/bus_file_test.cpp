// A bus file is input from outside: whatever it holds, reading it ends in a
// bus or in one clear, short error naming the file and the place.
#include <gtest/gtest.h>

#include <string>

#include "scsi/sim/bus_description.h"

namespace orvane::scsi {
namespace {

std::string ErrorOf(const std::string& json) {
  try {
    ParseBusDescription(json, "bus.json");
  } catch (const BusFileError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(BusFileInput, ADeeplyNestedValueIsRefusedWithoutWritingItOut) {
  // Written out whole into the message, this value once overflowed the stack.
  const std::size_t depth = 200000;
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_EQ(ErrorOf(R"({"manager_status": )" + nested + "}"), "bus.json: manager_status: a list is not a whole number");
  EXPECT_EQ(ErrorOf(R"({"adapters": [{"devices": [{"target": 0, "inquiry": {"status": )" + nested + "}}]}]}"),
            R"(bus.json: adapters[0].devices[0].inquiry.status: a list is not "error", "aborted" or "busy")");
  EXPECT_EQ(ErrorOf(R"({"adapters": [{"invalid": {"a": )" + nested + "}}]}"),
            "bus.json: adapters[0].invalid: an object is not true or false");
}

TEST(BusFileInput, ALongValueIsShownCutShort) {
  const std::string message = ErrorOf(R"({"adapters": [{"identifier_hex": ")" + std::string(100000, 'g') + R"("}]})");
  EXPECT_EQ(message, "bus.json: adapters[0].identifier_hex: \"" + std::string(56, 'g') + "... is not hex");
  // A cut never falls inside a character of the text.
  std::string e_acute_run;
  for (int i = 0; i < 40; ++i) e_acute_run += "\u00e9";
  const std::string cut = ErrorOf(R"({"manager_status": "x)" + e_acute_run + R"("})");
  EXPECT_EQ(cut, "bus.json: manager_status: \"x" + e_acute_run.substr(0, 54) + "... is not a whole number");
}

TEST(BusFileInput, ANumberPastADoubleIsAnErrorOfTheFile) {
  // The JSON reader raises its own out-of-range error here, not a syntax error.
  const std::string message = ErrorOf(R"({"manager_status": 1e400})");
  EXPECT_EQ(message.rfind("bus.json: ", 0), 0u) << message;
  EXPECT_NE(message.find("1e400"), std::string::npos) << message;
  // The token is quoted, but not at any length.
  EXPECT_LE(ErrorOf(R"({"manager_status": )" + std::string(100000, '9') + "e400}").size(), 220u);
}

TEST(BusFileInput, ANulByteIsRefusedNotTakenForTheEnd) {
  using namespace std::string_literals;
  EXPECT_EQ(ErrorOf("{}\0 trailing bytes"s), "bus.json: a NUL byte at offset 2 is not JSON");
}

}  // namespace
}  // namespace orvane::scsi
