#!/usr/bin/env python3
"""Speaks the game's voice-overs and encodes them as small MP3 files.

make_voices.py FOLDER TUTORIAL.tcl
  writes FOLDER/sounds/<name>.mp3 for every voice-over the client plays (VOICES) and for every
  voice-over the tutorial script names: a step's {voiceover NAME} says the text of the file its
  {text FILE} prints (read beside the script, under Tutorial/).
Each is spoken by espeak-ng and encoded by lame as mono MP3 at 22.05 kHz and 32 kbit/s, the form
the client's MP3 decoder reads. Both are run as they are installed; nothing is fetched.
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

from make_sound import encode_mp3

# The voice-overs the client's code plays, by name, with what the game says at that moment (the
# message printed beside each).
VOICES = {
    "Comp_10": "Ready to deploy.",
    "Comp_11": "Paddock obstructed.",
    "Comp_14": "Construction of this Jitter requires control of a competitor's manufacturing facility.",
    "Comp_15": "Region obstructed.",
    "Comp_16": "Construction complete.",
    "Comp_17": "Insufficient Transium.",
    "Comp_18": "Insufficient cash reserves.",
    "comp_19": "Transium reserves low.",
    "comp_20": "Transium reserves depleted.",
    "Comp_21": "Insufficient space in inventory.",
    "Comp_23": "Teleport lock established.",
    "Comp_24": "Cannot uplink to Teleport Matrix.",
    "Comp_28": "Vital signs fluctuating.",
    "Comp_29": "Emergency recovery systems activated.",
    "comp_32": "Defense network alerted.",
    "comp_33": "Alert.",
    "Comp_37": "Insufficient firmpoints.",
    "Comp_38": "Modifier cannot be applied to selected target.",
    "Comp_41": "Rover destroyed.",
    "Comp_42": "Building destroyed.",
    "Comp_43": "Corporate by-laws prevent you from constructing this facility.",
    "Comp_44": "Paddock empty.",
    "Comp_46": "Corporate by-laws do not permit you to enter a competitor's headquarter facility.",
    "comp_50": "Incoming trade request.",
    "Comp_56": "Weapon installed.",
    "Comp_57": "Armor installed.",
    "Comp_58": "Modifier installed.",
    "comp_59": "Booster pack transmitted.",
    "Comp_91": "This rover cannot be equipped with ballistic class weapons.",
    "Comp_92": "This rover cannot be equipped with flame weapons.",
    "Comp_93": "This rover cannot be equipped with beam class weapons.",
}


def tutorial_voices(script):
    """The tutorial's voice-overs: each {voiceover NAME} with the text of its step's {text FILE}."""
    with open(script, encoding="utf-8") as f:
        source = f.read()
    folder = os.path.join(os.path.dirname(script), "Tutorial")
    voices = {}
    # A step's fields are one brace list each; a voice-over speaks the step's text, the next one
    # named before another voice-over.
    for match in re.finditer(r"\{voiceover\s+(\S+)\}(.*?)(?=\{voiceover\s|\Z)", source, re.S):
        name, rest = match.group(1), match.group(2)
        text = re.search(r"\{text\s+(\S+?)\}", rest)
        if not text:
            sys.exit(f"make_voices.py: the voice-over {name} has no text in {script}")
        with open(os.path.join(folder, text.group(1)), encoding="utf-8") as f:
            voices[name] = " ".join(f.read().split())
    return voices


def speak(text, path):
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, "voice.wav")
        subprocess.run(["espeak-ng", "-v", "en", "-s", "165", "-w", wav, text], check=True)
        encode_mp3(wav, path)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_voices.py FOLDER TUTORIAL.tcl")
    folder = os.path.join(sys.argv[1], "sounds")
    os.makedirs(folder, exist_ok=True)
    voices = dict(VOICES)
    voices.update(tutorial_voices(sys.argv[2]))
    # Each voice-over is made by two programs of its own: a few at a time.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        jobs = [pool.submit(speak, text, os.path.join(folder, name + ".mp3")) for name, text in sorted(voices.items())]
        for job in jobs:
            job.result()


if __name__ == "__main__":
    main()
