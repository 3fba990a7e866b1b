#!/usr/bin/env python3
"""Checks the five reports and the watch that the end-to-end test's guest wrote.

usage: check_report.py REPORTS_FILE [REPORT_PROGRAM]

With REPORT_PROGRAM, every recording the guest made (orvane-report
--record) is replayed on this machine with REPORT_PROGRAM --json --bus, and
must give the JSON of the run that made it, byte for byte.

The expected lines follow from what QEMU's emulated drives answer:

- READ DISC INFORMATION (ATAPI and SCSI CD-ROM alike): byte 2 = 0x0E (not
  rewritable, disc status 2 "complete", last session state 3 "complete"),
  byte 4 = 1 session, byte 8 = 0x00 disc type. Disc status 2 sets the gauge
  to 100 of 100 and writes no lead-out line.
- READ TOC/PMA/ATIP in the ATIP format: QEMU's ATAPI drive takes the format
  from the old field in CDB byte 9 (0 here) and answers an ordinary TOC with
  GOOD status. Read as ATIP, that TOC gives byte 4 = 0 (power 0), byte 6 =
  0x01 (CD-R, type code 0, no A1 values) and bytes 8-10 = 0 (lead-in start
  00:00:00, a key no manufacturer has). QEMU's SCSI CD-ROM answers ILLEGAL
  REQUEST instead.
- An empty drive answers NOT READY. After the monitor's "change", the drive
  answers NOT READY once more and then UNIT ATTENTION, each to the first
  command that needs a medium (READ CAPACITY), and then reads the disc.
- A user outside the group 'cdrom' cannot open the drives' nodes: every
  INQUIRY fails, and the one hint names the first CD drive's sg node.
- What the drive can do, asked at the end of every INFO (hw/ide/atapi.c and
  hw/scsi/scsi-disk.c): the ATAPI drive answers GET CONFIGURATION with its
  profile list alone (DVD-ROM, CD-ROM, the current one marked; none without
  a disc) and the capabilities page in its short 14h form (a 512 KB buffer,
  704 kB/s); the SCSI drive answers its 40 bytes (profile list, core with
  interface SCSI, removable medium with a tray) whatever it is asked, and
  its page (a 2048 KB buffer, 8800 kB/s). Neither writes anything. The
  ATAPI drive takes no starting feature but 0, and is asked no other: its
  list is short. MODE SENSE is no command the drive lets through while its
  disc change is pending: right after the change it is answered UNIT
  ATTENTION (no buffer then), and that takes the change, so the next INFO
  reads the disc.
"""
import json
import re
import subprocess
import sys
import tempfile

LISTING = [
    "Hostadapter ata_piix AspiNum: 0, SCSI-ID: 7",
    "   Device ID 0 , Typ 5=CD-ROM Device",
    "   Devicename: QEMU     QEMU DVD-ROM     2.5+",
    "",
    "Hostadapter ata_piix AspiNum: 1, SCSI-ID: 7",
    "   Device ID 0 , Typ 5=CD-ROM Device",
    "   Devicename: QEMU     QEMU DVD-ROM     2.5+",
    "",
    # The SPI transport gives the HBA's own id.
    "Hostadapter sym53c8xx AspiNum: 2, SCSI-ID: 7",
    "   Device ID 2 , Typ 5=CD-ROM Device",
    "   Devicename: QEMU     QEMU CD-ROM      2.5+",
    "   Device ID 3 , Typ 0=Disk Device",
    "   Devicename: QEMU     QEMU HARDDISK    2.5+",
    "",
    # A host without devices is an adapter all the same.
    "Hostadapter virtio_scsi AspiNum: 3, SCSI-ID: 7",
    "",
    "Hostadapter virtio_scsi AspiNum: 4, SCSI-ID: 7",
    "",
]

LISTING_WITHOUT_RIGHTS = [
    "Hostadapter ata_piix AspiNum: 0, SCSI-ID: 7",
    "  Inquiry failed..??",
    "",
    "Hostadapter ata_piix AspiNum: 1, SCSI-ID: 7",
    "  Inquiry failed..??",
    "",
    "Hostadapter sym53c8xx AspiNum: 2, SCSI-ID: 7",
    "  Inquiry failed..??",
    "  Inquiry failed..??",
    "",
    "Hostadapter virtio_scsi AspiNum: 3, SCSI-ID: 7",
    "",
    "Hostadapter virtio_scsi AspiNum: 4, SCSI-ID: 7",
    "",
]

DISC_INFORMATION = [
    "->",
    "No Rewritable Disk",
    "Disk Complete (Last session is closed)",
    "Number of Sessions - 1",
    "Last Session Complete",
    "CD-DA or CD-ROM Disc",
    "",
]

ATAPI_DISC = DISC_INFORMATION + [
    "Media Type - CD-R",
    "Start time of Lead-in - 00m 00s 00f  (Media Manufacturer Mark)",
    "Media Manufacturer - Not registered",
    "Media Type Code - 0 (Long Strategy I3 write pulse)",
    "Indicative Target Writing Power - 0",
    "A1 marker = 0",
]

# The SCSI drive refuses the ATIP as not applicable, so it is asked what
# the medium is: its current profile is CD-ROM, and a CD carries no media ID.
SCSI_DISC = DISC_INFORMATION + ["ATIP request can't perform", "", "Media Profile - CD-ROM"]
SCSI_MEDIUM = {
    "profile": 8,
    "profile_name": "CD-ROM",
    "book_type": None,
    "layers": None,
    "manufacturer_id": None,
    "media_type_id": None,
    "revision": None,
    "manufacturer": None,
    "write_speeds_kbps": [],
}

def profiles(current):
    return [{"profile": 16, "name": "DVD-ROM", "current": current == 16},
            {"profile": 8, "name": "CD-ROM", "current": current == 8}]


def profiles_line(current):
    names = {16: "DVD-ROM", 8: "CD-ROM"}
    return "Drive Profiles - DVD-ROM, CD-ROM" + (f" (current: {names[current]})" if current else "")


def atapi_drive(current, page=True):
    """The ATAPI drive's "drive", and its lines."""
    # Without the Removable Medium feature the loading mechanism comes from
    # the page (byte 6: 29h, a tray).
    value = {"interface": None, "loading": "Tray" if page else None, "profiles": profiles(current), "writes": [],
             "serial": None, "firmware_date": None, "buffer_kb": 512 if page else None,
             "max_read_kbps": 704 if page else None, "write_speeds_kbps": [],
             "features": [{"code": 0, "version": 0, "persistent": True, "current": True}]}
    lines = ([""] + (["Drive Loading - Tray", "Drive Buffer - 512 KB"] if page else []) +
             [profiles_line(current), "Drive Writes - None"])
    return value, lines


def scsi_drive(current):
    """The SCSI drive's "drive", and its lines."""
    value = {"interface": "SCSI", "loading": "Tray", "profiles": profiles(current), "writes": [], "serial": None,
             "firmware_date": None, "buffer_kb": 2048, "max_read_kbps": 8800, "write_speeds_kbps": [],
             "features": [{"code": 0, "version": 0, "persistent": True, "current": True},
                          {"code": 1, "version": 2, "persistent": True, "current": True},
                          {"code": 3, "version": 2, "persistent": True, "current": True}]}
    lines = ["", "Drive Interface - SCSI", "Drive Loading - Tray", "Drive Buffer - 2048 KB", profiles_line(current),
             "Drive Writes - None"]
    return value, lines


ATAPI_CD_DRIVE, ATAPI_CD_LINES = atapi_drive(8)
ATAPI_EMPTY_DRIVE, ATAPI_EMPTY_LINES = atapi_drive(0)
ATAPI_CHANGED_DRIVE, ATAPI_CHANGED_LINES = atapi_drive(8, page=False)
SCSI_CD_DRIVE, SCSI_CD_LINES = scsi_drive(8)
SCSI_DVD_DRIVE, SCSI_DVD_LINES = scsi_drive(16)

FULL = {"max": 100, "progress": 100, "percent": 100}
CLEARED = {"max": 100, "progress": 0, "percent": 0}

ATAPI_ENTRY = "  QEMU     QEMU DVD-ROM     2.5+"
SCSI_ENTRY = "  QEMU     QEMU CD-ROM      2.5+"


# The disc's layout. Neither drive answers READ TRACK INFORMATION. The SCSI
# drive answers the full TOC (cdrom_read_toc_raw: A0h, A1h, A2h and track 1
# at 00:02:00) and gives its one data track from it; the ATAPI drive answers
# every READ TOC with the format-0 TOC, which is no full TOC (a note says
# so), and the TOC gives the same track. A DVD is asked no full TOC. The
# last sector is the image's, which the guest's image maker decides: any
# number above 0 is taken (ANY).
ANY = object()


def layout(source, notes=()):
    return {"source": source, "mcn": None, "title": None, "performer": None,
            "sessions": [{"number": 1, "tracks": [{"number": 1, "kind": "data", "mode": None, "first": 0,
                                                   "last": ANY, "isrc": None, "title": None, "performer": None}]}],
            "notes": list(notes)}


ATAPI_LAYOUT = layout("toc", ["full_toc: the full TOC's length is not that of 11-byte descriptors"])
SCSI_CD_LAYOUT = layout("full_toc")
SCSI_DVD_LAYOUT = layout("toc")


def drive(ha, target, name, report, gauge, medium=None, caps=None, disc_layout=None):
    return {
        "entry": f" [{ha}:{target}]{name}",
        "host_adapter": ha,
        "target_id": target,
        "report": report,
        "gauge": gauge,
        "error": None,
        "medium": medium,
        "drive": caps,
        "layout": disc_layout,
        "scan": None,
    }


def bus(second_drive):
    return {
        "status_log": LISTING,
        "info_enabled": True,
        "drives": [
            drive(0, 0, ATAPI_ENTRY, ATAPI_DISC + ATAPI_CD_LINES, FULL, caps=ATAPI_CD_DRIVE,
                  disc_layout=ATAPI_LAYOUT),
            second_drive,
            drive(2, 2, SCSI_ENTRY, SCSI_DISC + SCSI_CD_LINES, FULL, SCSI_MEDIUM, SCSI_CD_DRIVE, SCSI_CD_LAYOUT),
        ],
    }


EXPECTED = {
    # The second IDE channel's drive is empty.
    "1": (bus(drive(1, 0, ATAPI_ENTRY, ["Drive not ready"] + ATAPI_EMPTY_LINES, CLEARED, caps=ATAPI_EMPTY_DRIVE)),
          ""),
    # The disc has gone in: NOT READY to READ CAPACITY, then UNIT ATTENTION
    # to MODE SENSE, which takes the change; then the disc.
    "2": (bus(drive(1, 0, ATAPI_ENTRY, ["Drive not ready"] + ATAPI_CHANGED_LINES, CLEARED,
                    caps=ATAPI_CHANGED_DRIVE)), ""),
    "3": (bus(drive(1, 0, ATAPI_ENTRY, ATAPI_DISC + ATAPI_CD_LINES, FULL, caps=ATAPI_CD_DRIVE,
                    disc_layout=ATAPI_LAYOUT)), ""),
    "4": (bus(drive(1, 0, ATAPI_ENTRY, ATAPI_DISC + ATAPI_CD_LINES, FULL, caps=ATAPI_CD_DRIVE,
                    disc_layout=ATAPI_LAYOUT)), ""),
    "5": (
        {"status_log": LISTING_WITHOUT_RIGHTS, "info_enabled": True, "drives": []},
        "orvane: cannot open /dev/sg0 (permission denied): add yourself to the group 'cdrom' "
        "(sudo adduser $USER cdrom) and log in again\n",
    ),
}


# The watch: the host plugs two identical SCSI CD-ROM drives, A holding a
# DVD-sized image into the first virtio-scsi adapter (3) and B holding the
# CD into the second (4). It changes A's disc to the CD, opens A and puts
# the DVD in, changes it to the CD again; the guest holds B's node for
# itself a few seconds (the watch says B is busy, on stderr only); then A's
# whole adapter is unplugged, so that B's adapter takes number 3, and A is
# plugged back holding the DVD into a third adapter, plugged in before the
# first went (a SCSI host of its own, as a USB drive plugged in again gets):
# A is at 4:0, B at 3:0. The watch must
# report each of A's discs once, B's disc once, say that A went and came
# back and never that B did. QEMU's drive takes the image for a DVD-ROM: its
# current profile is DVD-ROM, and READ DISC STRUCTURE gives book type
# DVD-ROM and one layer (the ATIP and the media IDs it refuses).
WATCH_LISTING = LISTING[:-4] + [
    "Hostadapter virtio_scsi AspiNum: 3, SCSI-ID: 7",
    "   Device ID 0 , Typ 5=CD-ROM Device",
    "   Devicename: QEMU     QEMU CD-ROM      2.5+",
    "",
    "Hostadapter virtio_scsi AspiNum: 4, SCSI-ID: 7",
    "   Device ID 0 , Typ 5=CD-ROM Device",
    "   Devicename: QEMU     QEMU CD-ROM      2.5+",
    "",
]
DVD_DISC = DISC_INFORMATION + ["ATIP request can't perform", "", "Media Profile - DVD-ROM", "Book Type - DVD-ROM", "Layers - 1"]
DVD_MEDIUM = dict(SCSI_MEDIUM, profile=16, profile_name="DVD-ROM", book_type=0, layers=1)
WATCH_DVD = (DVD_DISC + SCSI_DVD_LINES, DVD_MEDIUM, SCSI_DVD_DRIVE, SCSI_DVD_LAYOUT)
WATCH_CD = (SCSI_DISC + SCSI_CD_LINES, SCSI_MEDIUM, SCSI_CD_DRIVE, SCSI_CD_LAYOUT)
# A's discs in the host's order; B's disc is the CD.
WATCH_DISCS = [WATCH_DVD, WATCH_CD, WATCH_DVD, WATCH_CD, WATCH_DVD]
ISO_TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")


def watch_problems(run, listing=WATCH_LISTING, adapters=(3, 4, 4), busy=True):
    """What differs in the watch's run (stdout, stderr, exit status) from one
    report per disc in the host's order, A's going and return said once each
    and B said busy once (busy False: not at all), and exit status 0 after
    the signal. listing None: not checked; adapters: A's adapter before it
    was unplugged, B's, and A's after it came back; None: any (the Windows
    layer numbers its adapters itself)."""
    stdout, stderr, rc = run
    problems = [] if rc == 0 else [f"exit status {rc}"]
    if not stdout.endswith("\n"):
        problems.append("its last line is cut")
    try:
        lines = [json.loads(line) for line in stdout.splitlines()]
    except ValueError as e:
        return problems + [f"not JSON Lines ({e}): {stdout[:200]!r}"]
    if not lines:
        return problems + ["no output"]
    head, reports = lines[0], lines[1:]
    if listing is not None:
        problems += diff({"status_log": listing, "info_enabled": True}, head)
    if len(reports) != len(WATCH_DISCS) + 1:
        return problems + [f"{len(reports)} reports, not one for each of A's {len(WATCH_DISCS)} discs and B's: "
                           f"{[(r.get('entry'), r.get('report', [''])[-1]) for r in reports]}"]
    # The first two are A's and B's first discs, in either order: A's is the DVD.
    first_is_a = reports[0].get("medium", {}) and reports[0]["medium"].get("profile") == DVD_MEDIUM["profile"]
    a_first, b_report = (reports[0], reports[1]) if first_is_a else (reports[1], reports[0])
    a_reports = [a_first] + reports[2:]
    if adapters is None:
        adapters = (a_first.get("host_adapter"), b_report.get("host_adapter"), a_reports[-1].get("host_adapter"))
    times = []
    last = len(WATCH_DISCS) - 1
    expected_all = [(a_reports[i], adapters[2] if i == last else adapters[0], WATCH_DISCS[i], f"A's report {i + 1}")
                    for i in range(len(WATCH_DISCS))] + [(b_report, adapters[1], WATCH_CD, "B's report")]
    for actual, ha, (report, medium, caps, disc_layout), name in expected_all:
        actual = dict(actual)
        time = actual.pop("time", "")
        if not ISO_TIME.match(time):
            problems.append(f"{name}: time {time!r} is not ISO 8601 with its offset")
        expected = drive(ha, 0, SCSI_ENTRY, report, FULL, medium, caps, disc_layout)
        problems += [f"{name}: {d}" for d in diff(expected, actual)]
    times = [r.get("time", "") for r in reports]
    if times != sorted(times):
        problems.append(f"the reports' times go back: {times}")
    said = ([f"orvane-report: drive busy (held by another program?), asked again: [{adapters[1]}:0]{SCSI_ENTRY}"]
            if busy else []) + \
           [f"orvane-report: drive gone: [{adapters[0]}:0]{SCSI_ENTRY}",
            f"orvane-report: drive back: [{adapters[2]}:0]{SCSI_ENTRY}"]
    if stderr.splitlines() != said:
        problems.append(f"messages {stderr!r}, expected {said!r}")
    return problems


def parse(text):
    """The runs as {number: (stdout, stderr, exit code)}, and the recordings
    as {number: text}."""
    runs, recordings, number, part, parts = {}, {}, None, None, {}
    for line in text.replace("\r", "").splitlines(keepends=True):
        if line.startswith("@@@ "):
            words = line.split()
            if words[1] == "run":
                number, part, parts = words[2], "stdout", {"stdout": "", "stderr": ""}
            elif words[1] == "stderr":
                part = "stderr"
            elif words[1] == "rc":
                runs[number] = (parts["stdout"], parts["stderr"], int(words[3]))
                part = None
            elif words[1] == "recording":
                part, parts["recording"] = "recording", ""
            elif words[1] == "recording-end":
                recordings[words[2]] = parts["recording"]
                part = None
            continue
        if part:
            parts[part] += line
    return runs, recordings


def replay(program, runs, recordings):
    """Problems found replaying each recording on this machine."""
    problems = []
    for number in ("1", "3"):
        if number not in recordings:
            problems.append(f"run {number}: no recording")
    for number, recording in sorted(recordings.items()):
        with tempfile.NamedTemporaryFile("w", suffix=".json", encoding="utf-8") as f:
            f.write(recording)
            f.flush()
            done = subprocess.run([program, "--json", "--bus", f.name], capture_output=True, text=True)
        if done.returncode != 0:
            problems.append(f"recording {number}: replay exit code {done.returncode}: {done.stderr.strip()}")
        elif number in runs and done.stdout != runs[number][0]:
            problems.append(f"recording {number}: the replay differs from the run that made it")
            problems += [f"recording {number}: {d}" for d in diff(json.loads(runs[number][0]), json.loads(done.stdout))]
    return problems


def diff(expected, actual, path=""):
    """Lines naming every place where actual differs from expected."""
    if expected is ANY:
        return [] if isinstance(actual, int) and actual > 0 else [f"{path}: expected a sector, got {actual!r}"]
    if isinstance(expected, dict) and isinstance(actual, dict):
        out = []
        for key in expected.keys() | actual.keys():
            if key not in actual:
                out.append(f"{path}.{key}: missing")
            elif key not in expected:
                out.append(f"{path}.{key}: unexpected {actual[key]!r}")
            else:
                out += diff(expected[key], actual[key], f"{path}.{key}")
        return out
    if isinstance(expected, list) and isinstance(actual, list) and len(expected) == len(actual):
        return [d for i, (e, a) in enumerate(zip(expected, actual)) for d in diff(e, a, f"{path}[{i}]")]
    return [] if expected == actual else [f"{path}: expected {expected!r}, got {actual!r}"]


# The scan (run 6) of the ATAPI drive and the SCSI drive on virtio-scsi
# whose image fails LBA 40 and 100 through QEMU's blkdebug, and of the SCSI
# drive whose image reads whole: each failure is found with the drive's
# sense (QEMU's ATAPI drive says ILLEGAL REQUEST, LBA out of range; its
# SCSI drive MEDIUM ERROR, unrecovered read error), the 15 sectors after it
# are skipped, and the rest is read.
SCAN_BAD = {(0, 0): ([40, 100], "05/21/00"), (2, 2): ([], None), (4, 1): ([40, 100], "03/11/00")}


def scan_run(run):
    """A scan's run: its problems so far (exit status, anything on stderr)
    and its drives, None where the output is no JSON report."""
    stdout, stderr, rc = run
    problems = [] if rc == 0 else [f"exit status {rc}"]
    if stderr:
        problems.append(f"stderr {stderr!r}")
    try:
        return problems, json.loads(stdout)["drives"]
    except (ValueError, KeyError) as e:
        return problems + [f"no JSON ({e}): {stdout[:200]!r}"], None


def damaged_scan_problems(drive, bad, sense):
    """What differs in a drive's scan from exactly the sectors `bad` found
    unreadable with `sense`, the 15 sectors after each skipped, the rest
    read."""
    scan = drive.get("scan")
    if not scan:
        return [f"no scan ({drive.get('scan_note')!r})"]
    expected = {
        "unreadable": [{"first": lba, "last": lba, "sense": sense} for lba in bad],
        "skipped": [{"first": lba + 1, "last": lba + 15} for lba in bad],
        "run_out": 0,
        "readable": scan.get("sectors", 0) - 16 * len(bad),
        "stopped_at": None,
    }
    problems = diff(expected, {k: scan.get(k) for k in expected})
    if scan.get("sectors", 0) < 120:
        problems.append(f"{scan.get('sectors')} sectors, fewer than the image holds")
    return problems


def scan_problems(run):
    problems, drives = scan_run(run)
    if drives is None:
        return problems
    if [(d.get("host_adapter"), d.get("target_id")) for d in drives] != list(SCAN_BAD):
        return problems + [f"drives {[d.get('entry') for d in drives]}"]
    for d in drives:
        bad, sense = SCAN_BAD[(d["host_adapter"], d["target_id"])]
        problems += [f"[{d['host_adapter']}:{d['target_id']}]: {p}" for p in damaged_scan_problems(d, bad, sense)]
    return problems


def stopped_scan_problems(run, place=(4, 2)):
    """The scan of the DVD-sized image (run 7), stopped by SIGINT: what it
    read so far, every sector of it, marked as stopped where it stood.
    place: the drive's adapter and target; None: any one drive."""
    problems, drives = scan_run(run)
    if drives is None:
        return problems
    if len(drives) != 1 or (place and (drives[0].get("host_adapter"), drives[0].get("target_id")) != place):
        return problems + [f"drives {[d.get('entry') for d in drives]}"]
    scan = drives[0].get("scan") or {}
    stopped = scan.get("stopped_at")
    if not isinstance(stopped, int) or not 0 < stopped < scan.get("sectors", 0):
        problems.append(f"stopped at {stopped!r} of {scan.get('sectors')} sectors")
    elif scan.get("readable") != stopped or scan.get("unreadable") or scan.get("skipped"):
        problems.append(f"read {scan.get('readable')} of the {stopped} before the stop, "
                        f"unreadable {scan.get('unreadable')}, skipped {scan.get('skipped')}")
    return problems


def main():
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        text = f.read()
    runs, recordings = parse(text)
    problems = replay(sys.argv[2], runs, recordings) if len(sys.argv) > 2 else []
    if "@@@ end" not in text:
        problems.append("the guest did not finish its runs")
    for number, (expected_json, expected_stderr) in EXPECTED.items():
        if number not in runs:
            problems.append(f"run {number}: missing")
            continue
        stdout, stderr, rc = runs[number]
        if rc != 0:
            problems.append(f"run {number}: exit code {rc}")
        if stderr != expected_stderr:
            problems.append(f"run {number}: stderr {stderr!r}, expected {expected_stderr!r}")
        try:
            actual = json.loads(stdout)
        except ValueError as e:
            problems.append(f"run {number}: no JSON ({e}): {stdout[:200]!r}")
            continue
        problems += [f"run {number}: {d}" for d in diff(expected_json, actual)]
    if "6" in runs:
        problems += [f"scan: {d}" for d in scan_problems(runs["6"])]
    else:
        problems.append("scan: missing")
    if "7" in runs:
        problems += [f"stopped scan: {d}" for d in stopped_scan_problems(runs["7"])]
    else:
        problems.append("stopped scan: missing")
    if "watch" in runs:
        problems += [f"watch: {d}" for d in watch_problems(runs["watch"])]
    else:
        problems.append("watch: missing")
    for p in problems:
        print("check_report:", p, file=sys.stderr)
    if not problems:
        print(f"check_report: {len(EXPECTED)} runs as expected, {len(recordings)} recordings replayed, "
              f"the scan found the damaged sectors and stopped when asked, "
              f"the watch's {len(WATCH_DISCS) + 1} reports of two drives in order")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
