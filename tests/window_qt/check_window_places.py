#!/usr/bin/env python3
"""Finds the window's controls in a screenshot of its frame.

    check_window_places.py PICTURE.png RATIO FRAME_LEFT FRAME_TOP

PICTURE is the screen cut to the window manager's frame (screenshot.sh),
RATIO the device pixels per logical pixel (1 at 96 dpi, 2 at 192), and
FRAME_LEFT, FRAME_TOP the frame's width on the left and its height above
the client area, in device pixels.

Each control must sit at its place in the form, in logical pixels from the
client area's corner, times RATIO: just outside each edge the window's own
colour, and within RATIO device pixels inside it the control's border. The
gauge, painted by the program itself, is checked exactly: a black frame
RATIO device pixels wide all round, the rest colour inside (at 0 %).
Prints what it found; exits 1 on the first control out of place.
"""
import subprocess
import sys

# name, (left, top, width, height) in the client area, edges to look at.
# The group box's top edge is its caption, not a line.
CONTROLS = [
    ("ComboBox1", (8, 6, 226, 21), "ltrb"),
    ("Button1", (258, 6, 96, 21), "ltrb"),
    ("Memo1", (8, 36, 358, 240), "ltrb"),
    ("GroupBox1", (7, 278, 358, 43), "lrb"),
    # Button2 at 286, 16 inside GroupBox1.
    ("Button2", (7 + 286, 278 + 16, 64, 21), "ltrb"),
    ("Memo", (8, 326, 358, 46), "ltrb"),
]
# Gauge1 at 7, 19 inside GroupBox1.
GAUGE = (7 + 7, 278 + 19, 272, 16)
BLACK = (0, 0, 0)
REST = (240, 240, 224)
# An empty spot of the window: left of Memo1, between ComboBox1 and Memo1.
EMPTY = (3, 31)


def load(path):
    """The picture as (width, height, rows of RGB tuples)."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1  # the one blank after the largest value
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos:pos + width * height * 3]
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]
    return width, height, rows


def main():
    path, ratio, frame_left, frame_top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    _, _, rows = load(path)

    def at(x, y):  # logical client coordinates (fractions allowed) to the device pixel
        return rows[frame_top + int(y * ratio)][frame_left + int(x * ratio)]

    def device(x, y):  # device pixels from the client area's corner
        return rows[frame_top + y][frame_left + x]

    failures = []
    background = at(*EMPTY)
    print(f"window colour {background}")

    for name, (left, top, width, height), edges in CONTROLS:
        x0, y0 = left * ratio, top * ratio
        x1, y1 = (left + width) * ratio, (top + height) * ratio  # first device pixel past the control
        xm, ym = (x0 + x1) // 2, (y0 + y1) // 2
        # (outside pixel, pixels of the border strip)
        probes = {
            "l": (device(x0 - 1, ym), [device(x0 + i, ym) for i in range(ratio)]),
            "r": (device(x1, ym), [device(x1 - 1 - i, ym) for i in range(ratio)]),
            "t": (device(xm, y0 - 1), [device(xm, y0 + i) for i in range(ratio)]),
            "b": (device(xm, y1), [device(xm, y1 - 1 - i) for i in range(ratio)]),
        }
        for edge in edges:
            outside, strip = probes[edge]
            if outside != background or all(p == background for p in strip):
                failures.append(f"{name}: edge {edge} not at its place (outside {outside}, border {strip})")
        print(f"{name}: device {x0},{y0} {x1 - x0}x{y1 - y0}")

    left, top, width, height = GAUGE
    x0, y0, x1, y1 = left * ratio, top * ratio, (left + width) * ratio, (top + height) * ratio
    for y in range(y0, y1):
        for x in range(x0, x1):
            in_frame = x < x0 + ratio or x >= x1 - ratio or y < y0 + ratio or y >= y1 - ratio
            if in_frame and device(x, y) != BLACK:
                failures.append(f"Gauge1: frame pixel {x},{y} is {device(x, y)}")
                break
    for outside in (device(x0 - 1, (y0 + y1) // 2), device(x1, (y0 + y1) // 2),
                    device((x0 + x1) // 2, y0 - 1), device((x0 + x1) // 2, y1)):
        if outside == BLACK:
            failures.append("Gauge1: black outside its frame")
    for inside in (device(x0 + ratio, y0 + ratio), device(x1 - ratio - 1, y1 - ratio - 1)):
        if inside != REST:
            failures.append(f"Gauge1: {inside} inside the frame, not the rest colour")
    print(f"Gauge1: device {x0},{y0} {x1 - x0}x{y1 - y0}, frame {ratio} px")

    for failure in failures[:20]:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
