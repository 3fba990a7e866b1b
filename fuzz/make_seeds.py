#!/usr/bin/env python3
"""Writes the binary seed inputs of fuzz_disc_steps, fuzz_discovery, fuzz_media_id and fuzz_spti into
corpus/. The layouts are those the targets' headers describe. Run again after
changing a layout; the bus_file seeds are plain JSON files kept by hand."""
import hashlib
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DATA, SENSE, ERROR, ABORTED, LACKS = range(5)


def reply(kind, hexbytes=""):
    b = bytes.fromhex(hexbytes)
    return bytes([kind, len(b)]) + b


def disc(ha, target, gauge_max, capacity, disc_info, atip):
    return bytes([ha, target]) + gauge_max.to_bytes(4, "big") + capacity + disc_info + atip


CAP = reply(DATA, "00 00 12 34 00 00 08 00")
APPENDABLE = reply(DATA, "00 20 01 01 02 02 02 20 00 00 00 00 00 00 00 00 00 00 00 00 00 4f 3b 4a")
CLOSED = reply(DATA, "00 20 1e 01 01 01 01 20 20 00 00 00 00 00 00 00 00 00 00 00 00 4a 00 00")
LEADOUT_0001 = reply(DATA, "00 20 10 01 01 01 01 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 4a")
WORKED_ATIP = reply(DATA, "00 1a 00 00 d0 00 c4 00 61 1a 41 00 4f 3b 4a 00 12 34 c0 00 00 00 00 00 00 00 00 00")
HS_ATIP = reply(DATA, "00 1a 00 00 50 00 4c 00 61 22 17 00 4f 3b 4a 00 12 34 c0 00 00 00 00 00 00 00 00 00")
NOT_READY = reply(SENSE, "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00")
ILLEGAL = reply(SENSE, "70 00 05 00 00 00 00 0a 00 00 00 00 24 00")

DISC_SEEDS = [
    disc(0, 1, 100, CAP, APPENDABLE, WORKED_ATIP),
    disc(12, 7, 359775, CAP, CLOSED, HS_ATIP),
    disc(0, 0, 100, NOT_READY, APPENDABLE, WORKED_ATIP),
    disc(3, 2, 600, CAP, NOT_READY, WORKED_ATIP),
    disc(0, 4, 100, CAP, LEADOUT_0001, WORKED_ATIP),
    disc(1, 0, 100, CAP, APPENDABLE, ILLEGAL),
    disc(254, 5, 0, reply(DATA, "00 00"), reply(DATA, "00 20 02"), reply(DATA, "00 1a 00 00 50")),
    disc(0, 6, 100, reply(ERROR), reply(ABORTED), reply(LACKS)),
    disc(0, 3, 100, reply(SENSE, "72 05 24 00"), APPENDABLE, WORKED_ATIP),
]


# What the drive answers about itself after the disc steps: GET CONFIGURATION
# from feature 0, from any later feature (a kind, a two-byte length, the
# bytes) and MODE SENSE(10) of page 2Ah (a reply). QEMU's drives answer as
# hw/scsi/scsi-disk.c and hw/ide/atapi.c build their answers.
def long_reply(kind, b=b""):
    return bytes([kind]) + len(b).to_bytes(2, "big") + b


def feature(code, flags, body=b""):
    return code.to_bytes(2, "big") + bytes([flags, len(body)]) + body


def features(current, descriptors, cut=1000, length=None):
    body = b"".join(descriptors)
    n = 4 + len(body) if length is None else length
    return (n.to_bytes(4, "big") + b"\0\0" + current.to_bytes(2, "big") + body)[:cut]


def profile_list(profiles, current):
    return feature(0, 0x03, b"".join(p.to_bytes(2, "big") + bytes([p == current, 0]) for p in profiles))


def qemu_scsi_features(current):
    return features(current, [profile_list([0x10, 0x08], current), feature(1, 0x0B, bytes([0, 0, 0, 1, 1, 0, 0, 0])),
                              feature(3, 0x0B, bytes([0x39, 0, 0, 0]))])


QEMU_SCSI_PAGE = reply(DATA, "00 1c 00 00 00 00 00 00 2a 14 3b 00 7f ff 2d 00 22 60 00 02 08 00 0b 00 00 00 0b 00 0b 00")
QEMU_ATAPI_PAGE = reply(DATA, "00 1c 70 00 00 00 00 00 2a 14 3b 00 71 60 29 00 02 c0 00 02 02 00 02 c0 00 00 00 00 00 00")
LONG_PAGE = reply(DATA, "00 3a 00 00 00 00 00 00 2a 32" + " 00" * 6 + " 21 13 01 00 08 00 21 13" + " 00" * 14 +
                  " 00 05" + "".join(f" 00 00 {s >> 8:02x} {s & 255:02x}" for s in (8467, 7056, 5645, 2822, 1411)))
WRITER = [profile_list([0x15, 0x2B, 0x1B, 0x1A, 0x14, 0x13, 0x12, 0x11, 0x10, 0x0A, 0x09, 0x08], 0x1B),
          feature(1, 0x0B, bytes([0, 0, 0, 7, 1, 0, 0, 0])), feature(3, 0x0B, bytes([0x29, 0, 0, 0])),
          feature(0x20, 0x04, bytes(12)), feature(0x2A, 0x04, b"\1\0\0\0"), feature(0x2B, 0x01, b"\1\0\0\0"),
          feature(0x2D, 0x08, b"\x46\0\0\0"), feature(0x2F, 0x08, b"\x4e\0\0\0"),
          feature(0x3B, 0x00, b"\1\0\0\0"), feature(0x41, 0x00, bytes(5) + b"\x0e" + bytes(7) + b"\x0e" + bytes(6)),
          feature(0x108, 0x03, b"R8EJ6GAZ411245"), feature(0x10C, 0x03, b"20091104102630\0\0")] + \
         [feature(0xFF00 + i, 0x03, bytes(124)) for i in range(8)]
WRITER_LATER = [d for d in WRITER if int.from_bytes(d[:2], "big") >= 0xFF05]

DISC_SEEDS += [
    disc(0, 1, 100, CAP, APPENDABLE, WORKED_ATIP) + long_reply(DATA, qemu_scsi_features(0x08)) +
    long_reply(DATA, qemu_scsi_features(0x08)) + QEMU_SCSI_PAGE,
    disc(1, 0, 100, NOT_READY, APPENDABLE, WORKED_ATIP) + long_reply(DATA, features(0, [profile_list([0x10, 0x08], 0)])) +
    long_reply(SENSE, bytes.fromhex("70 00 05 00 00 00 00 0a 00 00 00 00 24 00")) + QEMU_ATAPI_PAGE,
    disc(3, 0, 100, CAP, APPENDABLE, ILLEGAL) + long_reply(DATA, features(0x1B, WRITER)) +
    long_reply(DATA, features(0x1B, WRITER_LATER)) + LONG_PAGE,
    disc(3, 1, 100, CAP, APPENDABLE, WORKED_ATIP) + long_reply(DATA, features(0x1B, WRITER)) +
    long_reply(DATA, features(0x1B, WRITER)) + reply(LACKS),
    disc(0, 2, 100, NOT_READY, APPENDABLE, WORKED_ATIP) +
    long_reply(DATA, features(0, [feature(0, 0x03, bytes(250))], length=0xFFFFFFFF)) + long_reply(LACKS) +
    reply(DATA, "00 08 00 00 00 00 00 08 2a 14"),
]


def inquiry(dtype, vendor, product, rev):
    b = bytearray(36)
    b[0] = dtype
    for at, width, text in ((8, 8, vendor), (16, 16, product), (32, 4, rev)):
        t = text.encode("latin-1")
        for i in range(width):
            b[at + i] = t[i] if i < len(t) else 0x20
    return reply(DATA, b.hex())


def adapter(identifier, scsi_id, devices, refused=False):
    ident = identifier.ljust(16, b"\0")[:16]
    out = bytes([1 if refused else 0, scsi_id]) + ident + bytes([len(devices)])
    for target, lun, inq in devices:
        out += bytes([target, lun]) + inq
    return out


def discovery(status, adapters):
    return bytes([status, len(adapters)]) + b"".join(adapters)


DISCOVERY_SEEDS = [
    discovery(1, [
        adapter(b"SIM ATAPI", 7, [(0, 0, inquiry(0, "ORVSIM", "HARD DISK 40GB", "1.0")),
                                  (1, 0, inquiry(5, "ORVSIM", "CD-RW CRW-4816", "1.20"))]),
        adapter(b"", 7, [], refused=True),
        adapter(b"SIM SCSI HBA", 7, [(2, 0, inquiry(5, "ORVSIM", "CD-RW CRW-5232", "2.00")),
                                     (6, 0, inquiry(1, "ORVSIM", "DAT TAPE DT-24", "3.1"))]),
    ]),
    discovery(0xE7, [adapter(b"NEVER", 7, [])]),
    discovery(1, []),
    discovery(1, [adapter(b"ABCDEFGHIJKLMNOP", 255, [
        (0, 0, reply(DATA, "05 00")),
        (1, 0, reply(SENSE, "70 00 02 00")),
        (2, 0, reply(LACKS)),
        (3, 0, inquiry(31, "", "", "")),
        (9, 0, inquiry(5, "PAST", "TARGET SEVEN", "1")),
        (4, 0xC1, inquiry(5, "LUN", "ONE", "1")),
        (5, 0, inquiry(5, "100%s", "%n%d", "%x")),
    ])]),
]


# The port driver's answer to IOCTL_SCSI_GET_INQUIRY_DATA: the bus count,
# 3 bytes of padding, 8 bytes per bus (logical units, initiator id, 2 padding
# bytes, offset of the first entry), then the entries: path, target, LUN,
# claimed, 4-byte INQUIRY length, 4-byte offset of the next entry, the bytes.
def bus_info(buses):
    """buses: [(initiator, [(path, target, lun, inquiry_bytes, length_or_None)])]"""
    table = bytearray([len(buses), 0, 0, 0])
    entries = bytearray()
    start = 4 + 8 * len(buses)
    for initiator, devices in buses:
        first = 0
        offsets = []
        at = start + len(entries)
        for path, target, lun, inq, length in devices:
            offsets.append(at)
            at += 12 + len(inq)
        for i, (path, target, lun, inq, length) in enumerate(devices):
            nxt = offsets[i + 1] if i + 1 < len(devices) else 0
            entries += bytes([path, target, lun, 1]) + (len(inq) if length is None else length).to_bytes(4, "little")
            entries += nxt.to_bytes(4, "little") + inq
        first = offsets[0] if offsets else 0
        table += bytes([len(devices), initiator, 0, 0]) + first.to_bytes(4, "little")
    return bytes(table + entries)


def spti_drive(port, path, target, lun, answer, flags=0):
    return bytes([flags, port, path, target, lun]) + len(answer).to_bytes(2, "big") + answer


def pass_through(error, status, sense_written, sense, data):
    return bytes([error, status, sense_written]) + bytes.fromhex(sense).ljust(32, b"\0") + bytes([len(data)]) + data


def raw_inquiry(dtype, vendor, product):
    return inquiry(dtype, vendor, product, "1.00")[2:]


NOT_READY_SENSE = "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00 00 00 00 00"
QEMU_BUSES = bus_info([(7, [(0, 0, 0, raw_inquiry(0, "ATA", "QEMU HARDDISK"), None),
                            (0, 1, 0, raw_inquiry(5, "QEMU", "QEMU DVD-ROM"), None)]),
                       (6, [])])
SPTI_SEEDS = [
    # A drive beside a disk on port 0, an empty second path; a drive alone on
    # port 2 whose port keeps no list; one that does not say where it sits.
    bytes([3]) + spti_drive(0, 0, 1, 0, QEMU_BUSES) + spti_drive(2, 0, 3, 0, b"", flags=8)
    + spti_drive(0, 0, 0, 0, b"", flags=4)
    + pass_through(0, 0, 0, "", raw_inquiry(5, "QEMU", "QEMU DVD-ROM"))
    + pass_through(0, 2, 18, NOT_READY_SENSE, b"")
    + pass_through(1, 0, 0, "", b"") + pass_through(2, 0, 0, "", b"") + pass_through(3, 0, 0, "", b"")
    + pass_through(0, 8, 0, "", b"") + pass_through(0, 2, 255, NOT_READY_SENSE, b"\x77"),
    # Wine: each drive's own path listed as bus 0, its entry naming the path.
    bytes([2]) + spti_drive(1, 2, 2, 0, bus_info([(7, [(2, 2, 0, raw_inquiry(5, "QEMU", "CD"), None)])]))
    + spti_drive(1, 0, 0, 0, bus_info([(7, [(0, 0, 0, raw_inquiry(5, "WINE", "CD"), None)])]))
    + pass_through(0, 0, 0, "", bytes.fromhex("00 00 12 34 00 00 08 00")),
    # Drives refused: access denied, another error; a drive that is no CD-ROM.
    bytes([3]) + spti_drive(0, 0, 0, 0, b"", flags=2 | 16) + spti_drive(0, 0, 0, 0, b"", flags=2)
    + spti_drive(0, 0, 0, 0, b"", flags=1),
    # Entries at the answer's end: a header that ends there, a length that
    # runs past it, a chain back to itself, a bus count past the table.
    bytes([1]) + spti_drive(0, 0, 0, 0, bus_info([(7, [(0, 0, 0, b"", 36)])])),
    bytes([1]) + spti_drive(0, 0, 0, 0, bus_info([(7, [(0, 0, 0, raw_inquiry(5, "V", "P")[:30], 4000)])])),
    bytes([1]) + spti_drive(0, 0, 0, 0, bytes([1, 0, 0, 0, 3, 7, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0,
                                               36, 0, 0, 0, 12, 0, 0, 0]) + raw_inquiry(5, "V", "P")),
    bytes([1]) + spti_drive(0, 0, 0, 0, bytes([2, 0, 0, 0, 1, 7, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF])),
]


# The media ID step's answers, laid out as DVD and BD drives send them (the
# fixtures of the step's unit tests): GET CONFIGURATION, READ DISC STRUCTURE
# DVD formats 00h, 11h, 0Eh and BD format 00h, GET PERFORMANCE; a reply is
# at most 255 bytes long.
def put(b, at, text):
    b[at:at + len(text)] = text.encode("latin-1")


def configuration(profile):
    b = bytearray(8)
    b[3] = 4
    b[6:8] = profile.to_bytes(2, "big")
    return bytes(b)


def dvd_physical(book_and_version, layers, plus_id="", plus_type=""):
    b = bytearray(36)
    b[1] = 0x22
    b[4] = book_and_version
    b[5] = 0x0F
    b[6] = ((layers - 1) << 5) | 0x01
    put(b, 23, plus_id)
    put(b, 31, plus_type)
    return bytes(b)


def dvd_plus_adip(ident="RICOHJPN", media_type="R01", revision=2):
    b = bytearray(36)
    b[1] = 0x22
    b[4] = 0xA1
    b[5] = 0x0F
    put(b, 23, ident)
    put(b, 31, media_type)
    b[34] = revision
    return bytes(b)


def dvd_minus_pre_recorded(name1="MCC 03", name2="RG20"):
    b = bytearray(40)
    b[1] = 0x26
    b[4], b[12], b[20], b[28], b[36] = 1, 2, 3, 4, 5
    put(b, 21, name1)
    put(b, 29, name2)
    return bytes(b)


def bd_disc_information(ident="VERBAT", media_type="IMe", revision=0):
    b = bytearray(116)
    b[0], b[1] = 0x10, 0x02
    put(b, 4, "DI")
    b[6], b[7] = 1, 0x08
    put(b, 12, "BDR")
    put(b, 104, ident)
    put(b, 110, media_type)
    b[115] = revision
    return bytes(b)


def write_speeds(speeds, counted=None):
    b = bytearray(8 + 16 * len(speeds))
    b[0:4] = (4 + 16 * (len(speeds) if counted is None else counted)).to_bytes(4, "big")
    for i, speed in enumerate(speeds):
        b[8 + 16 * i + 12:8 + 16 * i + 16] = speed.to_bytes(4, "big")
    return bytes(b)


class Raw(bytes):
    """A reply given whole, kind byte first."""


def answer(data):
    if isinstance(data, Raw):
        return bytes(data)
    return reply(DATA, data.hex()) if data is not None else ILLEGAL


def media(config, physical=None, adip=None, pre_recorded=None, bd=None, performance=None, rest=b""):
    return b"".join(answer(a) for a in (config, physical, adip, pre_recorded, bd, performance)) + rest


SPEEDS = write_speeds([16620, 11080, 5540])
MEDIA_ID_SEEDS = [
    media(configuration(0x1B), dvd_physical(0xA1, 1), dvd_plus_adip(), performance=SPEEDS,
          rest=dvd_plus_adip()),
    media(configuration(0x1B), dvd_physical(0xA1, 1, "YUDEN000", "T02"), performance=SPEEDS),
    media(configuration(0x2B), adip=dvd_plus_adip("MKM", "001", 0)),
    # An ADIP that is no ID: the physical format's copy.
    media(configuration(0x1B), dvd_physical(0xA1, 1, "CMC MAG", "M01"), dvd_plus_adip("\xff\xff\xff")),
    media(configuration(0x11), dvd_physical(0x25, 1), dvd_plus_adip(), dvd_minus_pre_recorded(),
          performance=write_speeds([22160]), rest=dvd_minus_pre_recorded()),
    media(configuration(0x10), dvd_physical(0x01, 1), None, dvd_minus_pre_recorded("TYG02", "")),
    media(configuration(0x10), dvd_physical(0x01, 2)),
    media(configuration(0x41), bd=bd_disc_information(), performance=write_speeds([17980, 8990]),
          rest=bd_disc_information()),
    media(configuration(0x41), bd=b"\0" * 4 + bd_disc_information()[4:]),
    media(configuration(0x08), rest=configuration(0x08)),
    media(configuration(0x51)),
    media(configuration(0)),
    media(None),
    # GET PERFORMANCE: fifteen descriptors (the most a reply holds here), a
    # length that counts more than were sent, one speed of zero.
    media(configuration(0x1A), dvd_physical(0xA2, 1, "RICOHJPN", "W11"),
          performance=write_speeds([1385 * (i + 1) for i in range(15)]), rest=write_speeds([4155] * 20)),
    media(configuration(0x1B), dvd_physical(0xA1, 1), dvd_plus_adip(), performance=write_speeds([5540], counted=40)),
    media(configuration(0x1B), performance=write_speeds([0])),
    # Short answers: a header without its profile, a physical format and an
    # ADIP that end before the ID, a BD answer that ends inside the DI unit,
    # a performance header without descriptors; and other failures.
    media(configuration(0x1B)[:6], dvd_physical(0xA1, 1)[:7], dvd_plus_adip()[:27], performance=SPEEDS[:8]),
    media(configuration(0x41), bd=bd_disc_information()[:108], performance=SPEEDS[:20], rest=b"\x00\x00\x00"),
    media(configuration(0x11), dvd_physical(0x25, 1)[:5], None, dvd_minus_pre_recorded()[:25]),
    media(configuration(0x1B))[:-3],
    media(configuration(0x1B), Raw(reply(ERROR)), Raw(reply(ABORTED)), Raw(reply(LACKS)), Raw(reply(LACKS)),
          Raw(reply(SENSE, "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00"))),
    media(Raw(reply(ABORTED))),
]


def write(folder, seeds):
    os.makedirs(os.path.join(HERE, "corpus", folder), exist_ok=True)
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(HERE, "corpus", folder, name), "wb") as f:
            f.write(seed)


write("disc_steps", DISC_SEEDS)
write("discovery", DISCOVERY_SEEDS)
write("media_id", MEDIA_ID_SEEDS)
write("spti", SPTI_SEEDS)
