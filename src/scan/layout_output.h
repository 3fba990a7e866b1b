// How the disc's layout is shown: the report's text block and the JSON
// member "layout". Device text (CD-Text, catalogue number, ISRC) stays one
// byte per Latin-1 character in the lines, for PrintableText to make
// printable; in JSON it becomes the characters of the same value.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "disc/layout.h"

namespace orvane::scan {

// "Layout - from the full TOC, 1 session, 12 tracks", the catalogue number,
// the album's text, then per session "Session 1 - tracks 1-12" and per
// track "Track 1 - Audio, 0-18,774, 4m 10s, \"Title\" / Performer", and
// the notes.
std::vector<std::string> LayoutLines(const disc::DiscLayout& layout);

// {"source", "mcn", "title", "performer", "sessions": [{"number", "tracks":
// [{"number", "kind", "mode", "first", "last", "isrc", "title",
// "performer"}]}], "notes"}; null without a layout.
nlohmann::ordered_json LayoutJson(const std::optional<disc::DiscLayout>& layout);

}  // namespace orvane::scan
