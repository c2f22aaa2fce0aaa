#!/usr/bin/env python3
"""Synthesises the project's own sound files as 16-bit mono WAV at 22050 Hz.

make_sound.py KIND SECONDS OUT.wav
  tone   a 440 Hz sine at half level, faded in and out over 5 ms
  wind   low-passed noise that swells and falls, for the wind ambience (loops without a click)
  tune   a slow arpeggio of soft sine notes, for a music track
The MP3 files are made from these with lame (see the README beside each folder of sounds).
"""
import math
import random
import struct
import sys
import wave

RATE = 22050


def tone(n):
    fade = int(0.005 * RATE)
    out = []
    for i in range(n):
        g = min(1.0, i / fade, (n - 1 - i) / fade) if fade else 1.0
        out.append(0.5 * g * math.sin(2 * math.pi * 440 * i / RATE))
    return out


def wind(n):
    rng = random.Random(31672)
    out, low, lower = [], 0.0, 0.0
    for i in range(n):
        low += 0.04 * (rng.uniform(-1, 1) - low)
        lower += 0.3 * (low - lower)
        swell = 0.55 + 0.45 * math.sin(2 * math.pi * i / n)  # one whole swell: the loop joins smoothly
        out.append(2.5 * lower * swell)
    fade = int(0.05 * RATE)
    for i in range(fade):
        out[i] *= i / fade
        out[n - 1 - i] *= i / fade
    return out


def tune(n):
    notes = [220.0, 277.18, 329.63, 440.0, 329.63, 277.18]
    length = int(0.5 * RATE)
    out = [0.0] * n
    for start in range(0, n, length):
        f = notes[(start // length) % len(notes)]
        for j in range(min(length * 2, n - start)):
            env = math.exp(-3.0 * j / length)
            out[start + j] += 0.25 * env * math.sin(2 * math.pi * f * j / RATE)
    return out


def main():
    kind, seconds, path = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    samples = {"tone": tone, "wind": wind, "tune": tune}[kind](int(seconds * RATE))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))


if __name__ == "__main__":
    main()
