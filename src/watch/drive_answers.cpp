#include "watch/drive_answers.h"

#include "scsi/sense.h"
#include "scsi/srb.h"

namespace orvane::watch {

namespace {

constexpr std::uint8_t kMediaClass = 4;  // notification class in the answer's byte 2

}  // namespace

MediaStatus DecodeMediaStatus(std::span<const std::uint8_t> a) {
  MediaStatus out;
  if (a.size() < 8) return out;
  // Bytes 0-1 count the event descriptor after the 4-byte header: 4 for the
  // media class. Many drives count from byte 2 and say 6; QEMU's drives,
  // like the letter of the command, say 4, which is all the kernel's own
  // media polling asks for.
  const unsigned length = (unsigned{a[0]} << 8) | a[1];
  const bool noEventAvailable = (a[2] & 0x80) != 0;
  if (noEventAvailable || (a[2] & 0x07) != kMediaClass || length < 4) return out;
  out.answered = true;
  out.event = static_cast<MediaEvent>(a[4] & 0x0F);
  out.present = (a[5] & 0x02) != 0;
  return out;
}

Answer Classify(const scsi::ScsiRequest& request) {
  const scsi::SRB_ExecSCSICmd& block = request.RequestBlock();
  switch (block.SRB_Status) {
    case scsi::SS_COMP: return Answer::Good;
    case scsi::SS_NO_DEVICE:
    case scsi::SS_INVALID_HA: return Answer::NoAnswer;
    case scsi::SS_ERR: break;
    default: return Answer::Busy;
  }
  // A drive held by another program, or a host that reset or failed: the
  // command never reached the drive, which is there all the same.
  if (block.SRB_TargStat != scsi::STATUS_CHKCOND && block.SRB_HaStat != scsi::HASTAT_OK) return Answer::Busy;
  const scsi::Sense sense = request.Sense();
  if (block.SRB_TargStat != scsi::STATUS_CHKCOND && sense.key == 0) {
    // No status from the drive and no sense: the command never reached it
    // (its node or drive letter is gone), or the target answered BUSY.
    return block.SRB_TargStat == 0 ? Answer::NoAnswer : Answer::Busy;
  }
  switch (sense.key) {
    case scsi::kSenseUnitAttention: return Answer::UnitAttention;
    case scsi::kSenseIllegalRequest: return Answer::IllegalRequest;
    case scsi::kSenseNotReady:
      if (sense.asc == scsi::kAscNoMedium) return Answer::NoMedium;
      if (sense.asc == scsi::kAscBecomingReady) return Answer::BecomingReady;
      return Answer::Unusable;
    default: return Answer::Unusable;
  }
}

}  // namespace orvane::watch
