#!/usr/bin/env python3
"""Finds a decoded track in what a sound device played.

compare_played.py WANT.wav PLAYED.raw TOLERANCE

PLAYED.raw is 16-bit PCM at the track's own rate and channel count. The track
must appear in it once, whole and in order, each sample within TOLERANCE of
the decoded one, with only silence before it (the idle device and the lead-in)
and after it. A sound server that was not fed in time plays silence and then
goes on where it was: such gaps inside the track (whole frames of zeros, at
most MAX_GAPS_MS in all) are counted, not failed, as nothing of the track is
lost by them. Prints where it was found; exits 1 when it was not.
"""
import array
import struct
import sys

MAX_GAPS_MS = 250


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
    frames, worst, gap_frames, gaps = len(want) // channels, 0, 0, 0
    i, j = 0, start // channels  # frames of the track and of what was played
    played_frames = len(got) // channels
    in_gap = False
    while i < frames:
        if j >= played_frames:
            sys.exit(f"only {i} of the track's {frames} frames were played")
        w = want[i * channels:(i + 1) * channels]
        g = got[j * channels:(j + 1) * channels]
        d = max(abs(a - b) for a, b in zip(w, g))
        if d <= tolerance:
            worst = max(worst, d)
            i, j, in_gap = i + 1, j + 1, False
        elif not any(g):
            gap_frames, gaps, j = gap_frames + 1, gaps + (not in_gap), j + 1
            in_gap = True
        else:
            sys.exit(f"frame {i} of the track ({i * 1000 // rate} ms) differs by {d}: played "
                     f"{list(got[j * channels:j * channels + 6])}, decoded "
                     f"{list(want[i * channels:i * channels + 6])}")
    after = sum(1 for v in got[j * channels:] if v)
    gap_ms = gap_frames * 1000 // rate
    print(f"track of {frames} frames found after {start // channels * 1000 // rate} ms of "
          f"silence, largest difference {worst}, {gaps} gaps of silence inside it "
          f"({gap_ms} ms)")
    if gap_ms > MAX_GAPS_MS:
        sys.exit(f"{gap_ms} ms of silence inside the track")
    if after:
        sys.exit(f"{after} non-zero samples played after the track")


main()
