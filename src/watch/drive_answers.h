// What a drive's answers to the watch's two commands mean: GET EVENT STATUS
// NOTIFICATION (4Ah), polled, media class, and TEST UNIT READY (00h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "scsi/opcodes.h"
#include "scsi/aspi.h"

namespace orvane::watch {

inline constexpr int kEventStatusLength = 8;  // header and one media event descriptor

// GET EVENT STATUS NOTIFICATION: byte 1 bit 0 polled, byte 4 the classes
// asked for (bit 4, media), bytes 7-8 the allocation length.
inline constexpr std::array<std::uint8_t, 10> kEventStatusCdb{
    scsi::GET_EVENT_STATUS_NOTIFICATION, 0x01, 0, 0, 0x10, 0, 0, 0, kEventStatusLength, 0};
inline constexpr std::array<std::uint8_t, 6> kTestUnitReadyCdb{scsi::TEST_UNIT_READY, 0, 0, 0, 0, 0};

// Media event codes (descriptor byte 0, bits 3-0).
enum class MediaEvent : std::uint8_t {
  NoChange = 0,
  EjectRequest = 1,
  NewMedia = 2,
  MediaRemoval = 3,
  MediaChanged = 4,
};

struct MediaStatus {
  bool answered = false;  // a media class event was reported
  MediaEvent event = MediaEvent::NoChange;
  bool present = false;
};
// Reads an 8-byte answer of GET EVENT STATUS NOTIFICATION; answered is false
// when it says "no event available", names another class or is too short.
MediaStatus DecodeMediaStatus(std::span<const std::uint8_t> answer);

// How a command ended, as far as the watch cares.
enum class Answer {
  Good,
  UnitAttention,
  NoMedium,
  BecomingReady,
  IllegalRequest,
  Unusable,  // any other CHECK CONDITION: a disc the drive cannot use, a hardware error
  Busy,      // no verdict: aborted, BUSY, a status without sense; asked again at the next poll
  NoAnswer,  // the drive is not there
};
Answer Classify(const scsi::ScsiRequest& request);

}  // namespace orvane::watch
