#!/usr/bin/env python3
"""Draws a phase's tracks from a replaykit trace file into a PNG.

The picture is a rendering of the trace's own events, not of a trace viewer:
one row per thread (tile and side) in the threads' sort order, one box per
complete event at its real start cycle and duration, coloured by category
(Send blue, Receive green, PartnerBusy orange). Written with zlib and struct
alone, so it runs wherever python3 does.

    scripts/render_trace.py TRACE.json PHASE OUT.png [WIDTH]
"""
import json
import struct
import sys
import zlib

COLOURS = {"Send": (52, 101, 164), "Receive": (78, 154, 6), "PartnerBusy": (245, 121, 0)}
BACKGROUND = (255, 255, 255)
TRACK_SHADE = (238, 238, 236)
INK = (46, 52, 54)

# A 3x5 pixel font for the track labels ("12 tx") and the cycle axis.
GLYPHS = {
    "0": "111101101101111", "1": "010110010010111", "2": "111001111100111",
    "3": "111001111001111", "4": "101101111001001", "5": "111100111001111",
    "6": "111100111101111", "7": "111001001001001", "8": "111101111101111",
    "9": "111101111001111", "t": "010111010010011", "x": "000101010101000",
    "r": "000110101100100", " ": "000000000000000",
}
SCALE = 2
ROW = 14
LABEL = 48
AXIS = 20


def png(width, height, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rows = [bytearray(BACKGROUND * width) for _ in range(height)]

    def box(self, x0, y0, x1, y1, colour):
        x0, x1 = max(0, x0), min(self.width, x1)
        for y in range(max(0, y0), min(self.height, y1)):
            self.rows[y][3 * x0:3 * x1] = bytes(colour) * (x1 - x0)

    def text(self, x, y, text):
        for c in text:
            glyph = GLYPHS.get(c, GLYPHS[" "])
            for i, bit in enumerate(glyph):
                if bit == "1":
                    px, py = x + (i % 3) * SCALE, y + (i // 3) * SCALE
                    self.box(px, py, px + SCALE, py + SCALE, INK)
            x += 4 * SCALE


def main():
    trace_path, phase, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    width = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    with open(trace_path) as f:
        events = [e for e in json.load(f)["traceEvents"] if e.get("pid") == phase]
    threads = sorted({e["tid"] for e in events if e["ph"] == "X"})
    # The axis runs to the phase's horizon mark, like a viewer's.
    end = max(e["ts"] + e.get("dur", 0) for e in events if e["ph"] in ("X", "i"))
    canvas = Canvas(width, AXIS + ROW * len(threads) + 4)
    track = width - LABEL - 8

    def x_of(cycle):
        return LABEL + cycle * track // max(end, 1)

    for step in range(0, 5):
        cycle = end * step // 4
        canvas.box(x_of(cycle), 0, x_of(cycle) + 1, canvas.height, TRACK_SHADE)
        canvas.text(min(x_of(cycle) + 2, width - 8 * SCALE * 4), 4, str(cycle))
    for row, tid in enumerate(threads):
        y = AXIS + row * ROW
        canvas.box(LABEL, y + 1, LABEL + track, y + ROW - 1, TRACK_SHADE)
        canvas.text(2, y + 2, f"{(tid - 1) // 2} {'tx' if tid % 2 else 'rx'}")
    for e in events:
        if e["ph"] != "X":
            continue
        y = AXIS + threads.index(e["tid"]) * ROW
        x0 = x_of(e["ts"])
        canvas.box(x0, y + 2, max(x_of(e["ts"] + e["dur"]), x0 + 1), y + ROW - 2, COLOURS[e["cat"]])
    with open(out, "wb") as f:
        f.write(png(canvas.width, canvas.height, canvas.rows))


if __name__ == "__main__":
    main()
