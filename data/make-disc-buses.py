#!/usr/bin/env python3
"""Writes the bus files of three recorded CDs with their layouts:
audio-cd-bus.json (an audio CD-R with CD-Text, written disc-at-once),
two-session-bus.json (a CD-R of two sessions, track-at-once) and
video-cd-bus.json (a Video CD: a Mode 2 Form 1 track, then Form 2 tracks).

The drive answers are computed here as an MMC drive fills them in: READ
DISC INFORMATION, READ TRACK INFORMATION, READ TOC/PMA/ATIP formats 0, 1,
2 (full TOC) and 5 (CD-Text), READ SUB-CHANNEL formats 2 and 3, from each
disc's track list. The drive itself is the sample's CD-RW drive (its
ATIP, feature list and capabilities page; INQUIRY names it CRW-5224) with C2 error pointers:
feature 001Eh byte 4 bit 1 and page 2Ah byte 5 bit 4 set. Run it again after
changing a disc; the files are kept in the repository.

The audio CD-R also goes into the built-in sample bus (sample-bus.json), as
target 4 of its last adapter, after every drive it had."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = json.load(open(os.path.join(HERE, "sample-bus.json")))
DRIVE = SAMPLE["adapters"][0]["devices"][1]  # ORVSIM CD-RW CRW-4816


def hx(b):
    return " ".join(f"{x:02x}" for x in b)


def sense(key, asc, ascq=0):
    return hx([0x70, 0, key, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, asc, ascq])


def be(v, n):
    return list(v.to_bytes(n, "big"))


def with_length(body):
    """An answer whose bytes 0-1 count the bytes after them."""
    return be(len(body) - 2, 2) + body[2:]


def msf(lba):
    f = lba + 150
    return [f // 75 // 60, f // 75 % 60, f % 75]


def features_with_c2():
    f = bytearray.fromhex(DRIVE["commands"]["46 00"]["data"])
    at = 8
    while at + 4 <= len(f):
        code, n = f[at] << 8 | f[at + 1], f[at + 3]
        if code == 0x001E:
            f[at + 4] |= 0x02  # C2 error pointers
        at += 4 + n
    page = bytearray.fromhex(DRIVE["commands"]["5a 00 2a"]["data"])
    page[8 + 5] |= 0x10  # C2 pointers supported
    return bytes(f), bytes(page)


def disc_information(disc_type, sessions, last_track):
    b = [0] * 34
    b[2] = 0x0E  # last session complete, disc complete
    b[3], b[4], b[6] = 1, sessions, last_track
    b[5] = next(t["number"] for t in TRACKS if t["session"] == sessions)
    b[7], b[8] = 0x20, disc_type  # unrestricted use; CD-DA/CD-ROM 00h, CD-ROM XA 20h
    b[16:24] = [0xFF] * 8  # a complete disc: no next lead-in, no last possible lead-out
    return with_length(b)


def track_information(t):
    b = [0] * 48
    b[2], b[3] = t["number"], t["session"]
    b[5] = t["control"]
    b[6] = t["mode"]  # 1, 2, or 0Fh for audio
    b[8:12] = be(t["start"], 4)
    b[24:28] = be(t["size"], 4)
    return with_length(b)


def full_toc(sessions, disc_type, last_session_next=None):
    d = []
    for s in sessions:
        ts = [t for t in TRACKS if t["session"] == s["number"]]
        first, last = ts[0], ts[-1]
        d.append([s["number"], 0x10 | first["control"], 0, 0xA0, 0, 0, 0, 0, first["number"], disc_type, 0])
        d.append([s["number"], 0x10 | last["control"], 0, 0xA1, 0, 0, 0, 0, last["number"], 0, 0])
        d.append([s["number"], 0x10 | last["control"], 0, 0xA2, 0, 0, 0, 0] + msf(s["lead_out"]))
        for t in ts:
            d.append([s["number"], 0x10 | t["control"], 0, t["number"], 0, 0, 0, 0] + msf(t["start"]))
        if s.get("next_program_area") is not None:
            # ADR 5, B0h: the next session's program area and the last possible lead-out (79:59:74).
            d.append([s["number"], 0x54, 0, 0xB0] + msf(s["next_program_area"]) + [1, 79, 59, 74])
    body = [0, 0, sessions[0]["number"], sessions[-1]["number"]] + [x for row in d for x in row]
    return with_length(body)


def toc(lead_out):
    body = [0, 0, TRACKS[0]["number"], TRACKS[-1]["number"]]
    for t in TRACKS:
        body += [0, 0x10 | t["control"], t["number"], 0] + be(t["start"], 4)
    body += [0, 0x10 | TRACKS[-1]["control"], 0xAA, 0] + be(lead_out, 4)
    return with_length(body)


def session_info(sessions):
    first = next(t for t in TRACKS if t["session"] == sessions)
    return with_length([0, 0, 1, sessions, 0, 0x10 | first["control"], first["number"], 0] + be(first["start"], 4))


def sub_channel(fmt, track, text, valid=True):
    b = [0] * 24
    b[3] = 20
    b[4], b[5], b[6] = fmt, 0x10, track
    b[8] = 0x80 if valid else 0
    for i, c in enumerate(text.encode("latin-1")):
        b[9 + i] = c
    return b


def crc(pack):
    c = 0
    for x in pack[:16]:
        c ^= x << 8
        for _ in range(8):
            c = ((c << 1) ^ 0x1021 if c & 0x8000 else c << 1) & 0xFFFF
    return c ^ 0xFFFF


def cd_text(types):
    """Packs of block 0 in ISO 8859-1: per type the album's string, then each track's."""
    packs, seq = [], 0

    def pack(kind, track, position, text):
        nonlocal seq
        p = [kind, track, seq, min(position, 15)] + list(text) + [0] * (12 - len(text))
        seq += 1
        c = crc(p)
        packs.append(p + [c >> 8, c & 0xFF])

    for kind, strings in types:
        data, owner = [], []
        for track, s in enumerate(strings):
            raw = list(s.encode("latin-1")) + [0]
            data += raw
            owner += [(track, i) for i in range(len(raw))]
        for at in range(0, len(data), 12):
            pack(kind, owner[at][0], owner[at][1], data[at:at + 12])
    last_track = len(types[0][1]) - 1
    # Size information (8Fh): character code ISO 8859-1, first and last track, copyright.
    pack(0x8F, 0, 0, [0x00, 1, last_track, 0, 0, 0, 0, 0, 0, 0, 0, 0])
    return with_length([0, 0, 0, 0] + [x for p in packs for x in p])


def inquiry():
    """The sample drive's INQUIRY with a product and revision of its own."""
    b = bytearray.fromhex(DRIVE["inquiry"]["data"])
    b[16:36] = b"CD-RW CRW-5224  1.10"
    return {"data": hx(b)}


def write(name, disc_type, sessions, sectors, extra):
    features, page = features_with_c2()
    last = TRACKS[-1]["start"] + TRACKS[-1]["size"] - 1
    commands = {"46 00": {"data": hx(features)}, "5a 00 2a": {"data": hx(page)}}
    commands.update(extra)
    device = {
        "target": 1,
        "inquiry": inquiry(),
        "read_capacity": {"data": hx(be(last, 4) + be(2048, 4))},
        "read_disc_information": {"data": hx(disc_information(disc_type, len(sessions), TRACKS[-1]["number"]))},
        "read_atip": DRIVE["read_atip"],
        "commands": commands,
        "sectors": dict(count=last + 1, **sectors),
    }
    bus = {"adapters": [{"identifier": "SIM ATAPI", "scsi_id": 7, "devices": [device]}]}
    with open(os.path.join(HERE, name), "w") as out:
        json.dump(bus, out, indent=2)
        out.write("\n")
    return device


def track_commands(tracks):
    return {f"52 01 00 00 00 {t['number']:02x}": {"data": hx(track_information(t))} for t in tracks}


MEDIUM = sense(3, 0x11)           # unrecovered read error
END_OF_AREA = sense(5, 0x63)      # end of user area encountered on this track
LINK = sense(3, 0x11, 0x05)       # L-EC uncorrectable: run-out blocks

# An audio CD-R written disc-at-once: five tracks, a scratch in track 3 and
# C2 errors in track 4.
TRACKS = [dict(number=n, session=1, control=0, mode=0x0F, start=s, size=z) for n, s, z in
          [(1, 0, 18775), (2, 18775, 15000), (3, 33775, 22500), (4, 56275, 13500), (5, 69775, 20250)]]
LEAD_OUT = 90025
audio = track_commands(TRACKS)
audio.update({
    "43 02 02": {"data": hx(full_toc([dict(number=1, lead_out=LEAD_OUT)], 0x00))},
    "43 00 00": {"data": hx(toc(LEAD_OUT))},
    "43 00 01": {"data": hx(session_info(1))},
    "43 00 05": {"data": hx(cd_text([
        (0x80, ["Songs from the Shelf", "Opening", "Second Song", "Interlude", "\t", "Closing"]),
        (0x81, ["The Archivists", "\t", "\t", "Guest Singer", "The Archivists", "\t"]),
    ]))},
    "42 00 40 02": {"data": hx(sub_channel(2, 0, "1234567890128"))},
})
for n in range(1, 6):
    audio[f"42 00 40 03 00 00 {n:02x}"] = {"data": hx(sub_channel(3, n, f"QZORV260000{n}", valid=n <= 3))}
AUDIO_DEVICE = write("audio-cd-bus.json", 0x00, [1], {
    "unreadable": [{"first": 40000, "last": 40011, "sense": MEDIUM}],
    "kinds": [{"first": 0, "last": LEAD_OUT - 1, "kind": "audio"}],
    "c2": [{"first": 60000, "last": 60049, "bits": 12}],
}, audio)

# Two sessions written track-at-once, both Mode 2 Form 1 (CD-ROM XA): the
# first session's lead-out, the second's lead-in and pre-gap (11,400
# sectors) between them, two run-out blocks at the end of each track, a
# scratch in track 1.
TRACKS = [dict(number=1, session=1, control=4, mode=2, start=0, size=20000),
          dict(number=2, session=2, control=4, mode=2, start=31400, size=10000)]
two = track_commands(TRACKS)
two.update({
    "43 02 02": {"data": hx(full_toc([dict(number=1, lead_out=20000, next_program_area=31400),
                                      dict(number=2, lead_out=41400)], 0x20))},
    "43 00 00": {"data": hx(toc(41400))},
    "43 00 01": {"data": hx(session_info(2))},
})
write("two-session-bus.json", 0x20, [1, 2], {
    "unreadable": [{"first": 5000, "last": 5007, "sense": MEDIUM},
                   {"first": 19998, "last": 19999, "sense": LINK},
                   {"first": 20000, "last": 31399, "sense": END_OF_AREA},
                   {"first": 41398, "last": 41399, "sense": LINK}],
    "kinds": [{"first": 0, "last": 41399, "kind": "mode2"}],
}, two)

# A Video CD: track 1 Mode 2 Form 1 (the file system and the disc's
# information), tracks 2 and 3 Mode 2 Form 2 (MPEG), each after a pre-gap
# of 150 Form 2 sectors. Its drive answers no READ TRACK INFORMATION: the
# layout comes from the full TOC. A scratch in track 3.
TRACKS = [dict(number=1, session=1, control=4, mode=2, start=0, size=1200),
          dict(number=2, session=1, control=4, mode=2, start=1200, size=30150),
          dict(number=3, session=1, control=4, mode=2, start=31350, size=25000)]
vcd = {
    "52": {"sense": sense(5, 0x20)},
    "43 02 02": {"data": hx(full_toc([dict(number=1, lead_out=56350)], 0x20))},
    "43 00 00": {"data": hx(toc(56350))},
    "43 00 01": {"data": hx(session_info(1))},
}
write("video-cd-bus.json", 0x20, [1], {
    "unreadable": [{"first": 40000, "last": 40003, "sense": MEDIUM}],
    "kinds": [{"first": 0, "last": 1049, "kind": "mode2"}, {"first": 1050, "last": 56349, "kind": "form2"}],
}, vcd)

# The sample bus: the audio CD-R's drive as target 4 of the last adapter.
sata = SAMPLE["adapters"][-1]
assert sata["identifier"] == "SIM SATA"
sata["devices"] = [d for d in sata["devices"] if d["target"] != 4] + [dict(AUDIO_DEVICE, target=4)]
# The sample's other discs read whole, as a healthy disc reads, so that a
# scan of each in the demo window shows its speed and only the audio CD-R
# its damaged place: each as many sectors as READ CAPACITY gives.
for adapter, target in [("SIM ATAPI", 1), ("SIM SCSI HBA", 2), ("SIM SATA", 0), ("SIM SATA", 3)]:
    device = next(d for a in SAMPLE["adapters"] if a.get("identifier") == adapter for d in a.get("devices", [])
                  if d["target"] == target)
    last = int(device["read_capacity"]["data"].replace(" ", "")[:8], 16)
    device["sectors"] = {"count": last + 1}
with open(os.path.join(HERE, "sample-bus.json"), "w") as out:
    out.write(json.dumps(SAMPLE, indent=2, ensure_ascii=False) + "\n")
