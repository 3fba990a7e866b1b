// An ASPI manager over Linux's SCSI pass-through (the SG_IO ioctl).
//
// It offers the two entry points of wnaspi32.dll over what the kernel shows
// in sysfs and /dev, and nothing more: it knows request blocks, SCSI status
// and sense bytes, but no command's meaning (INQUIRY or READ TOC are bytes it
// carries). Every request completes before SendASPI32Command returns.
//
// Host adapters: one per SCSI host in /sys/class/scsi_host, in ascending host
// number, hosts without any device included (a second IDE channel with
// nothing on it is an adapter without devices, as under an ASPI manager). A
// host whose devices sit on several channels gives one adapter per channel,
// in ascending channel number. So on a machine with host0 (two channels in
// use), host1 and host2, adapters 0 and 1 are host0's channels, adapter 2 is
// host1 and adapter 3 is host2. The table is read anew on every
// GetASPI32SupportInfo, the call with which a bus scan begins.
//
// Devices: the H:C:T:L entries of /sys/class/scsi_device, listed with the
// adapter table; a device that comes later is found by the next scan. A
// command goes to the device's sg node (/dev/sgN), opened O_RDWR | O_NONBLOCK
// so that an empty drive opens too. Only the sg node lets the program see a
// drive's UNIT ATTENTION: opening the sr node makes the kernel test the
// medium and so use it up. Where the sg node is missing (sg not loaded) or
// cannot be opened, the device's block node (/dev/srN) is used instead;
// not where another program holds the sg node for itself (EBUSY).
//
// A drive is gone (SS_NO_DEVICE) only when its node no longer exists
// (ENODEV, ENXIO, ENOENT). A node another program holds exclusively (EBUSY)
// and a host error (DID_ERROR, DID_RESET, DID_BUS_BUSY, DID_TIME_OUT,
// DID_SOFT_ERROR, ...) end the command with SS_ERR or SS_ABORTED and a host
// adapter status that says why: the drive is there, asked again it answers.
//
// The device's sg node is looked up in sysfs by its first command, and by
// the first after a scan; later commands open that node straight away and
// ask it which device it belongs to (SG_GET_SCSI_ID). A node that does not
// open, or that another device has since, is forgotten and the device
// looked up anew, as for its first command.
//
// A device's node is kept open for a moment after a read of the medium
// (READ(10), READ(12)), for the next read of the same device (held_nodes.h):
// a read scan opens it once. A held node whose device has gone is put aside
// and the read sent as to a node not held. Every other command opens the
// node for itself, as a drive's first command does.
//
// Commands to different drives may be sent from several threads at once.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scsi/linux/held_nodes.h"
#include "scsi/linux/sg_system.h"
#include "scsi/manager_blocks.h"
#include "scsi/srb.h"
#include "scsi/wnaspi32.h"

namespace orvane::scsi {

// How long the kernel lets one command run before it aborts it, in
// milliseconds. The program itself waits without a limit, so this is what
// bounds a request. 60 s: a drive given a disc it has trouble with may spin
// up, retry and recalibrate for well over the 30 s the kernel's own sr
// driver allows a command before it answers; 60 s is also what sg3_utils
// gives by default. A shorter limit would turn a slow but working drive
// into an abort.
inline constexpr unsigned kSgIoTimeoutMs = 60'000;

// How often an SG_IO interrupted by a signal (EINTR) is sent again. The
// manager carries data-in commands only, which may be repeated.
inline constexpr int kSgIoInterruptRetries = 3;

// The reserved buffer the kernel gives an sg node when it is opened (sg's
// def_reserved_size): commands up to this length use it.
inline constexpr std::uint32_t kSgDefaultReserve = 32 * 1024;

class SgManager final : public Wnaspi32, private BlockHandlers {
 public:
  // sysfsRoot is "/sys" on a real system; devRoot "/dev". holdOpen: how
  // long a node stays open after its command (0: closed at once).
  explicit SgManager(std::unique_ptr<SgSystem> system = std::make_unique<LinuxSgSystem>(),
                     std::string sysfsRoot = "/sys", std::string devRoot = "/dev",
                     std::chrono::milliseconds holdOpen = kHoldNodeOpen);

  std::uint32_t GetASPI32SupportInfo() override;
  std::uint32_t SendASPI32Command(void* srb) override;

  // One line for each CD-ROM drive whose node could not be opened for lack
  // of rights, naming the node and the group that may open it, in the order
  // met; each node once. The programs print the first on stderr.
  std::vector<std::string> PermissionHints() const;

  // The nodes of the device at an adapter and target (LUN 0) as the last
  // scan's adapter table places it: its block node (/dev/srN), then its
  // generic node (/dev/sgN), those it has.
  std::vector<std::string> DeviceNodes(int haId, int target) const;
  // The device's H:C:T:L as sysfs names it ("7:0:0:0"), by the last scan's
  // adapter table; empty for an adapter the table does not have. The kernel
  // keeps a host's number while it stays: a scan may give the adapter
  // another number, the device keeps this one.
  std::string DeviceIdentity(int haId, int target) const;
  // The adapter and target of the device one of whose nodes is `node`: a
  // path, a link to the node (/dev/cdrom), or a bare name ("sr0") under
  // the device folder. nullopt when no device of the last scan has it.
  std::optional<std::pair<int, int>> FindNode(std::string_view node) const;

  struct Adapter {
    int host = 0;
    int channel = 0;
    std::string procName;
    std::uint8_t scsiId = 7;
  };
  // The adapter table as last read, adapter number = index.
  const std::vector<Adapter>& Adapters() const { return adapters_; }

 private:
  struct Address {
    int host, channel, target, lun;
  };
  void ReadAdapters();
  // A copy: the table may be read anew meanwhile.
  std::optional<Adapter> FindAdapter(std::uint8_t haId);
  // .../class/scsi_device/H:C:T:L, the device's own folder being its "device".
  std::string DeviceEntry(const Address& a) const;
  // The most one command to the adapter's drives may move: the smallest
  // of their block queues' max_hw_sectors_kb, or for a CD drive without a
  // block node what its sg node says (the adapter inquiry is per adapter,
  // the limit per device); 0 where none tells (the manager's own limit then
  // stands).
  std::uint32_t MaxTransfer(const Adapter& adapter) const;
  // One device's limit, in bytes; nullopt where it tells none.
  std::optional<std::uint32_t> DeviceMaxTransfer(const Address& a) const;
  void HaInquiry(SRB_HAInquiry& b) override;
  void GetDevType(SRB_GDEVBlock& b) override;
  void ExecScsiCmd(SRB_ExecSCSICmd& b) override;
  // The type of the device at target and lun of the adapter; nullopt where
  // there is none.
  std::optional<std::uint8_t> DeviceType(const Adapter& adapter, std::uint8_t target, std::uint8_t lun);
  // The kernel writes at most this much sense data for one command.
  static constexpr std::size_t kSenseBufferSize = 64;
  using SenseBuffer = std::array<std::uint8_t, kSenseBufferSize>;
  // What one SG_IO gave: 0 or -errno, the kernel's header, the sense bytes.
  struct SgAnswer {
    int result = 0;
    sg_io_hdr_t hdr{};
    SenseBuffer sense{};
  };
  // One command: to the device's held node for a read of the medium, else
  // to a node opened for it; the node kept for the next read or closed; the
  // answer made the block's outcome.
  std::uint8_t Execute(SRB_ExecSCSICmd& b, const Address& a);
  // The command sent on the device's held node; nullopt when none is held
  // or its device has gone since (the node is closed then).
  std::optional<HeldNodes::Node> SendOnHeldNode(const HeldNodes::Key& device, const SRB_ExecSCSICmd& b,
                                                std::span<std::uint8_t> data, SgAnswer& answer);
  // Opens the device's node into node: SS_COMP, or SS_NO_DEVICE for a device
  // that is gone, SS_ERR (and why, in SRB_HaStat) for one that is held or
  // refused for now.
  std::uint8_t OpenNode(const HeldNodes::Key& device, const Address& a, SRB_ExecSCSICmd& b, HeldNodes::Node& node);
  // The block's status from the answer: the call's failure, the host's, or
  // the drive's own (what it says it did not send cleared to 0).
  static std::uint8_t Outcome(SRB_ExecSCSICmd& b, const SgAnswer& answer, std::span<std::uint8_t> data);
  // SS_ABORTED or SS_ERR, with the host adapter status, when the host
  // adapter or the driver could not carry the command through.
  static std::optional<std::uint8_t> HostFailure(SRB_ExecSCSICmd& b, const sg_io_hdr_t& hdr);
  // Sends the block's command on the node into data and sense, again when
  // a signal interrupted it: 0 or -errno, the kernel's header in hdr.
  int SendSgIo(HeldNodes::Node& node, const SRB_ExecSCSICmd& b, std::span<std::uint8_t> data, SenseBuffer& sense,
               sg_io_hdr_t& hdr);
  // The device's sg node opened, else its block node: a descriptor
  // (generic: the sg node's, whose path goes to node), or -errno.
  int OpenDevice(const std::string& deviceDir, bool cdrom, bool& generic, std::string& node);
  // The sg node an earlier command of the device opened, opened again and
  // still the device's: a descriptor, or -1 (the node forgotten).
  int OpenKnownNode(const HeldNodes::Key& device);
  // The held nodes, made on first use.
  HeldNodes& Held();
  void NotePermissionProblem(const std::string& node);

  std::unique_ptr<SgSystem> system_;
  std::string sysfs_;
  std::string dev_;
  // Commands to different drives come from several threads at once; the
  // table is read anew by a scan. A command holds the lock only while it
  // copies what it needs out of the table (a scan, while it reads sysfs).
  mutable std::mutex table_;  // guards what follows up to knownMutex_
  bool sysfsPresent_ = false;
  bool adaptersRead_ = false;
  std::vector<Adapter> adapters_;
  // The H:C:T:L of every device, read with the adapter table: a scan asks
  // for the type at every target of every adapter, and most hold nothing.
  std::set<std::array<long, 4>> devices_;
  // Each device's sg node as its last lookup found it; emptied by a scan.
  std::mutex knownMutex_;  // guards knownNodes_
  std::vector<std::pair<HeldNodes::Key, std::string>> knownNodes_;
  mutable std::mutex hintsMutex_;  // guards the two that follow
  std::vector<std::string> hints_;
  std::vector<std::string> hintNodes_;
  // The nodes of reads, held open between them (Held()): made with the
  // first read, as a report that reads no sector has no use for them.
  const std::chrono::milliseconds holdOpen_;
  std::once_flag heldMade_;
  std::unique_ptr<HeldNodes> held_;  // after system_, whose calls close its nodes
};

}  // namespace orvane::scsi
