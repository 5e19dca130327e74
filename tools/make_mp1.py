#!/usr/bin/env python3
"""Writes a small MPEG-1 Layer I file by hand (FFmpeg has no Layer I encoder).

Mono, 48 kHz, 192 kbit/s. One subband carries a constant level, which the decoder's
synthesis filter turns into a steady tone at the centre of that subband.

usage: make_mp1.py OUT.mp1 [seconds]
"""
import sys

RATE = 48000
BITRATE_INDEX = 6          # 192 kbit/s in Layer I
BITRATE = 192000
SUBBAND = 1                # 1125 Hz centre at 48 kHz
ALLOCATION = 3             # 4 bits a sample
SCALEFACTOR = 6            # 2 * 2^(-6/3) = 0.5
SAMPLE = 0b1110


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        for i in reversed(range(width)):
            self.bits.append((value >> i) & 1)

    def bytes(self, size):
        self.bits += [0] * (size * 8 - len(self.bits))
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2) for i in range(0, len(self.bits), 8))


def frame():
    size = 12 * BITRATE // RATE * 4
    b = Bits()
    b.put(0xFFF, 12)           # sync
    b.put(1, 1)                # MPEG-1
    b.put(0b11, 2)             # Layer I
    b.put(1, 1)                # no CRC
    b.put(BITRATE_INDEX, 4)
    b.put(0b01, 2)             # 48 kHz
    b.put(0, 1)                # no padding
    b.put(0, 1)                # private
    b.put(0b11, 2)             # mono
    b.put(0, 2)                # mode extension
    b.put(0, 1)                # copyright
    b.put(1, 1)                # original
    b.put(0, 2)                # emphasis
    for sb in range(32):
        b.put(ALLOCATION if sb == SUBBAND else 0, 4)
    b.put(SCALEFACTOR, 6)
    for _ in range(12):
        b.put(SAMPLE, ALLOCATION + 1)
    return b.bytes(size)


def main():
    out = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    frames = round(seconds * RATE / 384)
    with open(out, "wb") as f:
        f.write(frame() * frames)


if __name__ == "__main__":
    main()
