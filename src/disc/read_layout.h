// The step that reads the disc's layout, after the drive's capabilities:
// READ TRACK INFORMATION for each track READ DISC INFORMATION names; on a
// CD whose drive refuses that or answers it badly, the full TOC; then the
// TOC (with the session information on a multi-session disc); and with none
// of these, one data track to READ CAPACITY's last block. For an audio CD
// also the catalogue number, the tracks' ISRCs and the CD-Text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "disc/layout.h"
#include "disc/steps.h"

namespace orvane::disc {

// What INFO already read: READ CAPACITY's and READ DISC INFORMATION's
// answers (empty when not read), and the drive's current profile.
struct LayoutInputs {
  std::vector<std::uint8_t> capacity;
  std::vector<std::uint8_t> discInformation;
  std::optional<unsigned> currentProfile;
};

// Sends one data-in command of 10 bytes whose allocation is in bytes 7-8
// and gives the buffer of that many bytes (what the drive did not send
// reads as 0), or nullopt when the command failed.
using LayoutAsk = std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t> cdb)>;

// The layout, with a note for every answer that was not used as it came.
// Asks READ DISC INFORMATION itself when inputs hold none.
DiscLayout ReadDiscLayout(const LayoutAsk& ask, const LayoutInputs& inputs);

// The same through the manager, with a request block and a buffer of the
// size each command asks for (a full TOC or CD-Text can be longer than the
// disc steps' buffer).
DiscLayout ReadDiscLayout(scsi::Wnaspi32& aspi, int hostAdapter, int targetId, const LayoutInputs& inputs);

}  // namespace orvane::disc
