#!/usr/bin/env python3
"""Checks sound captured from a real sound server (or the disk driver) against the files played.

  soundcheck.py make DIR                     writes tone.wav and loop.wav (no zero samples) into DIR
  soundcheck.py stream CAPTURE DIR TOL       the tone whole at full level, then the loop whole and
                                             without a gap at -16 dB left, -6 dB right (within 0.1 dB)
  soundcheck.py same A B                     two streams hold the same sound, sample for sample,
                                             from their first sound on
CAPTURE and A, B are raw float32 stereo files or float WAV files.
"""
import math
import random
import struct
import sys
import wave
from array import array

RATE = 44100
TONE_FRAMES = RATE // 2       # 0.5 s
LOOP_FRAMES = 4410            # 0.1 s: a seam every 0.1 s
LOOP_DB = -6.0                # DXSOUND /DB -6
ATTEN_LEFT_DB = -10.0         # MONO 10 0


def samples16(n, seed):
    rnd = random.Random(seed)
    return [rnd.choice((-1, 1)) * rnd.randint(1000, 20000) for _ in range(n)]


def write_wav(path, values):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(values), *values))


def read_stream(path):
    data = open(path, "rb").read()
    if data[:4] == b"RIFF":
        pos = 12
        while pos + 8 <= len(data):
            cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
            if cid == b"data":
                data = data[pos + 8:pos + 8 + size]
                break
            pos += 8 + size + (size & 1)
    a = array("f")
    a.frombytes(data[:len(data) // 8 * 8])
    return a


def first_sound(s, start=0):
    for i in range(start - start % 2, len(s), 2):
        if s[i] != 0.0 or s[i + 1] != 0.0:
            return i // 2
    return -1


def fail(msg):
    print("soundcheck: " + msg, file=sys.stderr)
    sys.exit(1)


def db(x):
    return 20.0 * math.log10(x)


def check_stream(path, folder, tol):
    s = read_stream(path)
    tone = [v / 32768.0 for v in samples16(TONE_FRAMES, 1)]
    loop = [v / 32768.0 for v in samples16(LOOP_FRAMES, 2)]
    at = first_sound(s)
    if at < 0:
        fail("only silence arrived")
    if len(s) // 2 < at + TONE_FRAMES:
        fail("the tone was cut short: %d of %d frames" % (len(s) // 2 - at, TONE_FRAMES))
    for i, v in enumerate(tone):
        for ch in (0, 1):
            if abs(s[2 * (at + i) + ch] - v) > tol:
                fail("tone frame %d channel %d: %r, not %r" % (i, ch, s[2 * (at + i) + ch], v))
    end = at + TONE_FRAMES
    start = first_sound(s, 2 * end)
    if start < 0:
        fail("the loop never arrived")
    gl = 10 ** (LOOP_DB / 20) * 10 ** (ATTEN_LEFT_DB / 20)
    gr = 10 ** (LOOP_DB / 20)
    # The loop runs until /STOP: it must repeat without a gap, sample for sample.
    n = 0
    sum_cap = [0.0, 0.0]
    sum_ref = 0.0
    while 2 * (start + n) + 1 < len(s):
        ref = loop[n % LOOP_FRAMES]
        l, r = s[2 * (start + n)], s[2 * (start + n) + 1]
        if l == 0.0 and r == 0.0:
            break
        if abs(l - ref * gl) > tol + 1e-6 or abs(r - ref * gr) > tol + 1e-6:
            fail("loop frame %d (pass %d): %r %r, not %r %r" % (n, n // LOOP_FRAMES, l, r, ref * gl, ref * gr))
        sum_cap[0] += l * l
        sum_cap[1] += r * r
        sum_ref += ref * ref
        n += 1
    if n < 10 * LOOP_FRAMES:
        fail("the loop stopped after %d frames (%.2f s)" % (n, n / RATE))
    left = db(math.sqrt(sum_cap[0] / sum_ref))
    right = db(math.sqrt(sum_cap[1] / sum_ref))
    if abs(left - (LOOP_DB + ATTEN_LEFT_DB)) > 0.1 or abs(right - LOOP_DB) > 0.1:
        fail("loop level %.3f / %.3f dB, not %.1f / %.1f" % (left, right, LOOP_DB + ATTEN_LEFT_DB, LOOP_DB))
    print("soundcheck: tone whole (%d frames), loop whole for %.2f s at %.3f / %.3f dB"
          % (TONE_FRAMES, n / RATE, left, right))


def check_same(a_path, b_path):
    a, b = read_stream(a_path), read_stream(b_path)
    ia, ib = first_sound(a), first_sound(b)
    if ia < 0 or ib < 0:
        fail("silence in %s" % (a_path if ia < 0 else b_path))
    la, lb = len(a) // 2 - ia, len(b) // 2 - ib
    n = min(la, lb)
    if n < TONE_FRAMES:
        fail("too little sound to compare: %d frames" % n)
    for i in range(2 * n):
        if a[2 * ia + i] != b[2 * ib + i]:
            fail("frame %d differs: %r in %s, %r in %s" % (i // 2, a[2 * ia + i], a_path, b[2 * ib + i], b_path))
    # What one holds beyond the other is only the silence after the end.
    for s, i0, l in ((a, ia, la), (b, ib, lb)):
        if any(v != 0.0 for v in s[2 * (i0 + n):2 * (i0 + l)]):
            fail("one stream holds sound the other lacks")
    print("soundcheck: %d frames identical" % n)


def main():
    cmd = sys.argv[1]
    if cmd == "make":
        write_wav(sys.argv[2] + "/tone.wav", samples16(TONE_FRAMES, 1))
        write_wav(sys.argv[2] + "/loop.wav", samples16(LOOP_FRAMES, 2))
    elif cmd == "stream":
        check_stream(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif cmd == "same":
        check_same(sys.argv[2], sys.argv[3])
    else:
        fail("unknown command " + cmd)


if __name__ == "__main__":
    main()
