#!/usr/bin/env python3
"""Writes the binary seed inputs of fuzz_disc_steps and fuzz_discovery into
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


def write(folder, seeds):
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(HERE, "corpus", folder, name), "wb") as f:
            f.write(seed)


write("disc_steps", DISC_SEEDS)
write("discovery", DISCOVERY_SEEDS)
