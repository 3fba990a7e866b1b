// A read scan as the report prints it: lines for a person after the INFO
// report, and the "scan" object of each drive's JSON.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/layout.h"
#include "scan/scan.h"

namespace orvane::scan {

// 359775 -> "359,775".
std::string Grouped(std::uint64_t n);
// Whole seconds as "12s", "4m 12s", "1h 02m 03s".
std::string DurationText(double seconds);
// "12,344-12,351" or, for one sector, "12,344".
std::string RangeText(std::uint64_t first, std::uint64_t last);

// Scan - 359,775 sectors in 4m 12s, average 24.3x
// Readable - 359,750
// Unreadable - 8
//   12,344-12,351 (03/11/00)
// Skipped - 15
// Run-out - 2
// [Stopped at - 123,456 (why)]
// and, on a disc that is not one data track in one session, after them:
// Protected - 0
// C2 errors - 12 sectors, 345 bits            (with C2 pointers)
// Track 1 - READ CD, 0-18,774: 18,775 readable, 0 unreadable, 12 with C2 errors
// Note - this drive cannot read audio sectors
std::vector<std::string> ScanLines(const ScanResult& scan);
// The summary's first line without "Scan - ".
std::string ScanSummary(const ScanResult& scan);

// What the report prints of a drive's scan after its INFO lines, and a
// scan window shows as its summary: the layout block, then the scan's lines,
// or "Scan - none: " and why there was nothing to scan. UTF-8, device text
// made printable.
std::vector<std::string> LayoutAndScanLines(const std::optional<disc::DiscLayout>& layout,
                                            const std::optional<ScanResult>& scan, std::string_view scanNote);

// {"sectors", "readable", "unreadable": [{"first", "last", "sense"}],
//  "skipped": [{"first", "last"}], "run_out", "zones": [{"first", "last",
//  "kbps"}], "seconds", "stopped_at"}; kB/s and seconds rounded to 0.1 and
// 0.001; "kbps" null for a zone that holds no track's sector. On a disc that
// is not one data track in one session, after them: "protected", "c2":
// {"sectors", "bits"} or null, "tracks": [{"number", "first", "last",
// "read_with", "readable", "unreadable", "c2_sectors"}]; "notes" where
// there are any.
nlohmann::ordered_json ScanJson(const ScanResult& scan);

}  // namespace orvane::scan
