#!/usr/bin/env python3
"""Synthesises the project's own sound files as 16-bit mono WAV at 22050 Hz.

make_sound.py KIND SECONDS OUT.wav
  tone   a 440 Hz sine at half level, faded in and out over 5 ms
  wind   low-passed noise that swells and falls, for the wind ambience (loops without a click)
  tune   a slow arpeggio of soft sine notes, for a music track
  click, chime, zap, boom, hum, thud, whoosh, beep: the world's effects (see WORLD_SOUNDS)
make_sound.py world FOLDER
  writes FOLDER/sounds/<name>.wav for every effect sound the client plays (WORLD_SOUNDS)
make_sound.py music FOLDER
  writes FOLDER/<name>.mp3 for the wind and every music track the client plays (MUSIC), encoded
  by lame as the voice-overs are (encode_mp3)
"""
import os
import math
import random
import struct
import subprocess
import sys
import tempfile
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


def tune(n, notes=(220.0, 277.18, 329.63, 440.0, 329.63, 277.18), beat=0.5):
    """Soft sine notes, one every `beat` seconds, each ringing on under the next."""
    length = int(beat * RATE)
    out = [0.0] * n
    for start in range(0, n, length):
        f = notes[(start // length) % len(notes)]
        for j in range(min(length * 2, n - start)):
            env = math.exp(-3.0 * j / length)
            out[start + j] += 0.25 * env * math.sin(2 * math.pi * f * j / RATE)
    return out


def envelope(n, attack, decay):
    """A fast rise over `attack` seconds and an exponential fall with time constant `decay`."""
    a = max(1, int(attack * RATE))
    return [min(1.0, i / a) * math.exp(-i / (decay * RATE)) for i in range(n)]


def click(n):
    env = envelope(n, 0.001, 0.012)
    return [0.6 * e * math.sin(2 * math.pi * 1800 * i / RATE) for i, e in enumerate(env)]


def beep(n):
    env = envelope(n, 0.003, 0.08)
    return [0.4 * e * (math.sin(2 * math.pi * 880 * i / RATE) + 0.3 * math.sin(2 * math.pi * 1760 * i / RATE))
            for i, e in enumerate(env)]


def chime(n):
    env = envelope(n, 0.004, 0.15)
    return [0.35 * e * (math.sin(2 * math.pi * 660 * i / RATE) + 0.6 * math.sin(2 * math.pi * 990 * i / RATE))
            for i, e in enumerate(env)]


def zap(n):
    """A falling whistle with a little noise: the shot."""
    rng = random.Random(7211)
    env = envelope(n, 0.002, 0.07)
    out, phase = [], 0.0
    for i, e in enumerate(env):
        f = 2400 * math.exp(-i / (0.05 * RATE)) + 300
        phase += 2 * math.pi * f / RATE
        out.append(e * (0.5 * math.sin(phase) + 0.15 * rng.uniform(-1, 1)))
    return out


def boom(n):
    """Low-passed noise with a slow fall: an explosion."""
    rng = random.Random(4409)
    env = envelope(n, 0.004, 0.25)
    out, low = [], 0.0
    for e in env:
        low += 0.08 * (rng.uniform(-1, 1) - low)
        out.append(3.0 * e * low)
    return out


def thud(n):
    env = envelope(n, 0.002, 0.05)
    return [0.7 * e * math.sin(2 * math.pi * (90 - 40 * i / n) * i / RATE) for i, e in enumerate(env)]


def hum(n):
    """An engine's steady hum that loops without a click (whole periods of 55 and 110 Hz)."""
    return [0.25 * math.sin(2 * math.pi * 55 * i / RATE) + 0.12 * math.sin(2 * math.pi * 110 * i / RATE + 0.5)
            for i in range(n)]


def whoosh(n):
    """Band-passed noise that swells and fades: teleporting and building."""
    rng = random.Random(9127)
    out, low, lower = [], 0.0, 0.0
    for i in range(n):
        low += 0.3 * (rng.uniform(-1, 1) - low)
        lower += 0.3 * (low - lower)
        out.append(2.0 * (low - lower) * math.sin(math.pi * i / n))
    return out


KINDS = {"tone": tone, "wind": wind, "tune": tune, "click": click, "beep": beep, "chime": chime, "zap": zap,
         "boom": boom, "thud": thud, "hum": hum, "whoosh": whoosh}

# The effect sounds the client plays, by file name: the interface's clicks and notices (sfxa_00,
# sfxa_01, sfxa_69 ...), the unit orders' and the server alert's beeps (79, 80), the landing thud
# (63), the items' pick-up, move and equip (70, 71, 43), transium taken in (76), a teleport (60), the
# engine and loop sounds of objects (38, 50) and of an unbuilt kit (41), and the numbers the
# shipped prototypes give their weapons, shots, rovers and buildings (20 to 23).
WORLD_SOUNDS = {
    "sfxa_00": ("click", 0.08), "sfxa_01": ("click", 0.08), "sfxa_03": ("beep", 0.2), "sfxa_08": ("chime", 0.4),
    "sfx_09": ("chime", 0.4), "sfxa_14": ("beep", 0.2), "sfxa_17": ("chime", 0.3), "sfxa_20": ("zap", 0.25),
    "sfxa_21": ("boom", 0.6), "sfxa_22": ("hum", 1.0), "sfxa_23": ("boom", 0.9), "sfxa_38": ("hum", 1.0),
    "sfxa_50": ("whoosh", 0.8), "sfxa_62": ("beep", 0.2), "sfxa_63": ("thud", 0.15), "sfxa_69": ("click", 0.08),
    "sfxa_72": ("chime", 0.3), "sfxa_78": ("beep", 0.15), "sfxa_41": ("hum", 1.0), "sfxa_43": ("thud", 0.15),
    "sfxa_60": ("whoosh", 0.8), "sfxa_70": ("chime", 0.25), "sfxa_71": ("click", 0.08), "sfxa_76": ("zap", 0.4),
    "sfxa_79": ("beep", 0.15), "sfxa_80": ("beep", 0.4),
}


# The music folder: the wind ambience that plays from start-up, and the tracks of the sound
# manager's track table (track_1 to track_5; a region's arrival picks one, start-up opens track_3),
# each an arpeggio of its own key and pace.
MUSIC = {
    "wind": lambda n: wind(n),
    "track_1": lambda n: tune(n, (220.0, 261.63, 329.63, 392.0, 329.63, 261.63), 0.6),
    "track_2": lambda n: tune(n, (293.66, 369.99, 440.0, 587.33, 440.0, 369.99), 0.35),
    "track_3": lambda n: tune(n),
    "track_4": lambda n: tune(n, (164.81, 196.0, 246.94, 329.63, 246.94, 196.0), 0.7),
    "track_5": lambda n: tune(n, (261.63, 293.66, 329.63, 392.0, 440.0, 392.0, 329.63, 293.66), 0.4),
}
MUSIC_SECONDS = {"wind": 6}
TRACK_SECONDS = 9


def encode_mp3(wav, path):
    """Encodes a WAV file as mono MP3 at 22.05 kHz and 32 kbit/s, the form the client's decoder reads."""
    subprocess.run(["lame", "--quiet", "-m", "m", "-b", "32", "--resample", "22.05", wav, path], check=True)


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))


def main():
    if sys.argv[1] == "world":
        folder = os.path.join(sys.argv[2], "sounds")
        os.makedirs(folder, exist_ok=True)
        for name, (kind, seconds) in sorted(WORLD_SOUNDS.items()):
            write(os.path.join(folder, name + ".wav"), KINDS[kind](int(seconds * RATE)))
        return
    if sys.argv[1] == "music":
        os.makedirs(sys.argv[2], exist_ok=True)
        with tempfile.TemporaryDirectory() as work:
            for name, make in sorted(MUSIC.items()):
                wav = os.path.join(work, name + ".wav")
                write(wav, make(int(MUSIC_SECONDS.get(name, TRACK_SECONDS) * RATE)))
                encode_mp3(wav, os.path.join(sys.argv[2], name + ".mp3"))
        return
    kind, seconds, path = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    write(path, KINDS[kind](int(seconds * RATE)))


if __name__ == "__main__":
    main()
