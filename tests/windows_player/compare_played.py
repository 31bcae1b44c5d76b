#!/usr/bin/env python3
"""Finds a decoded track in what a sound device played.

compare_played.py WANT.wav PLAYED.raw TOLERANCE

PLAYED.raw is 16-bit PCM at the track's own rate and channel count. The track
must appear in it once, whole and in order, each sample within TOLERANCE of
the decoded one, with only silence before it (the idle device and the lead-in)
and after it. Prints where it was found; exits 1 when it was not.
"""
import array
import struct
import sys


def read_wav(path):
    data = open(path, "rb").read()
    at, fmt = 12, None
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[at + 8:at + 24])
        elif chunk == b"data":
            pcm = array.array("h")
            pcm.frombytes(data[at + 8:at + 8 + size // 2 * 2])
            return fmt, pcm
        at += 8 + size + (size & 1)
    sys.exit(f"{path}: no sound data")


def first_loud(pcm, level):
    return next((i for i, v in enumerate(pcm) if abs(v) > level), None)


def main():
    (tag, channels, rate, _, _, bits), want = read_wav(sys.argv[1])
    raw = open(sys.argv[2], "rb").read()
    got = array.array("h")
    got.frombytes(raw[:len(raw) // 2 * 2])
    tolerance = int(sys.argv[3])
    if tag != 1 or bits != 16:
        sys.exit("the decoded track is not 16-bit PCM")
    # Align on the first sample clearly above the tolerance in both.
    level = 4 + 2 * tolerance
    w0, g0 = first_loud(want, level), first_loud(got, level)
    if w0 is None:
        sys.exit("the decoded track is silent")
    if g0 is None:
        sys.exit("the device played only silence")
    start = g0 - w0
    if start < 0 or start % channels:
        sys.exit(f"the played sound does not line up with the track (at sample {g0})")
    ahead = sum(1 for v in got[:start] if v)
    if ahead:
        sys.exit(f"{ahead} non-zero samples ahead of the track")
    if len(got) < start + len(want):
        sys.exit(f"only {len(got) - start} of the track's {len(want)} samples were played")
    worst, wrong, first_wrong = 0, 0, None
    for i, v in enumerate(want):
        d = abs(got[start + i] - v)
        if d > tolerance:
            wrong += 1
            if first_wrong is None:
                first_wrong = i
        worst = max(worst, d)
    after = sum(1 for v in got[start + len(want):] if v)
    ms = start // channels * 1000 // rate
    print(f"track of {len(want)} samples found after {ms} ms of silence, "
          f"largest difference {worst}, {after} non-zero samples after it")
    if wrong:
        i = first_wrong
        sys.exit(f"{wrong} samples differ by more than {tolerance}, the first at sample {i} "
                 f"({i // channels * 1000 // rate} ms): played {list(got[start + i:start + i + 6])}, "
                 f"decoded {list(want[i:i + 6])}")
    if after:
        sys.exit("sound played after the track")


main()
