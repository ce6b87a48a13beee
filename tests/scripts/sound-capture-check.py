#!/usr/bin/env python3
"""Checks what a scripted window run mixed (its --audio-capture WAV) against what happened in it
(its --events JSON lines and its --input-script): the engines hum all through the match, every
jump of the script and every bump of the events is heard at its moment, the start countdown beeps
(--countdown), and once the script turns Sound off nothing at all is heard. The capture follows
game frames, as the events' times do, so both share one clock. RMS over 50 ms windows; exit 1 on
any miss, with a line for each check."""

import argparse
import array
import json
import math
import statistics
import sys
import wave

WINDOW = 0.05
FRAME = 1 / 60
# The engines' hum is about 0.05 in these runs; below this it is not playing.
HUM = 0.01
# A sound is heard when its window stands this far above the second before it.
LOUD = 2.5
BUMP = 1.4


def read_rms(path):
    with wave.open(path) as wav:
        rate, channels, frames = wav.getframerate(), wav.getnchannels(), wav.getnframes()
        if wav.getsampwidth() != 2:
            sys.exit(f"{path}: not 16-bit PCM")
        samples = array.array("h")
        samples.frombytes(wav.readframes(frames))
    step = int(rate * WINDOW) * channels
    rms = []
    for at in range(0, len(samples) - step + 1, step):
        block = samples[at:at + step]
        rms.append(math.sqrt(sum(s * s for s in block) / len(block)) / 32768)
    return rms


def read_script(path):
    """Frames of the script's Space taps, Sound toggles and Escapes, by absolute frame."""
    frame, taps, sound_off, escapes = 0, [], None, []
    for line in open(path):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        frame = frame + int(words[0][1:]) if words[0].startswith("+") else int(words[0])
        rest = words[1:]
        if rest[:3] == ["key", "tap", "Space"]:
            taps.append(frame)
        elif rest[:3] == ["key", "tap", "Escape"]:
            escapes.append(frame)
        elif rest[:2] == ["click-ui", "Menu_Sound"] and sound_off is None:
            sound_off = frame
    return taps, sound_off, escapes


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("capture")
    parser.add_argument("events")
    parser.add_argument("script")
    parser.add_argument("--countdown", action="store_true", help="the run has a start countdown")
    parser.add_argument("--jumps", action="store_true", help="every Space tap in play is a jump")
    parser.add_argument("--bumps", type=int, default=0,
                        help="at least this many bumps happen, each heard")
    args = parser.parse_args()

    rms = read_rms(args.capture)
    events = [json.loads(line) for line in open(args.events) if line.strip()]
    taps, sound_off, escapes = read_script(args.script)
    end = len(rms) * WINDOW
    failures = []

    def window(t):
        return max(0, min(len(rms) - 1, int(t / WINDOW)))

    def peak(start, stop):
        return max(rms[window(start):window(stop) + 1])

    def floor(t):
        # The second before, as a median: a sound just before does not lift it much.
        before = rms[window(t - 1.0):window(t - 0.1) + 1]
        return max(statistics.median(before) if before else 0.0, HUM)

    def check(name, ok, detail):
        print(f"{'ok  ' if ok else 'MISS'} {name}: {detail}")
        if not ok:
            failures.append(name)

    def heard(name, t, factor, start=-0.05, stop=0.25, base=None):
        p, f = peak(t + start, t + stop), floor(t) if base is None else base
        check(f"{name} at {t:.2f} s", p >= factor * f, f"peak {p:.3f}, before {f:.3f}")

    states = {e["state"]: e["t"] for e in reversed(events) if e["event"] == "state"}
    if "Playing" not in states:
        sys.exit("the run never played a match")
    playing = states["Playing"]
    deaths = [e["t"] for e in events if e["event"] == "death" and e.get("local")]
    # The match as heard: until the menu pauses it, the local car is out or the run ends.
    paused = min([f * FRAME for f in escapes if f * FRAME > playing] + [end])
    heard_until = min([paused] + deaths)

    hum = rms[window(playing + 0.3):window(heard_until - 0.1)]
    if args.countdown:
        # The beeps follow each other closer than a second: each stands above the match's hum.
        level = max(statistics.median(hum) if hum else 0.0, HUM)
        pending = states.get("PendingStartMatch")
        check("countdown", pending is not None and pending < playing, f"{pending} .. {playing}")
        if pending is not None:
            heard("first beep", pending, LOUD, base=level)
            heard("go", playing, LOUD, base=level)
            for k in range(1, 4):
                if playing - k > pending + 0.3:
                    heard(f"beep {k} s before go", playing - k, LOUD, -0.15, 0.1, base=level)

    check("engines", bool(hum) and min(hum) >= HUM,
          f"quietest {min(hum) if hum else 0:.3f} over {len(hum)} windows of play")

    # Online the other cars drive as they like: a tap may find the car in the air, and a bump far
    # off may be too faint to tell, so those runs check the countdown and the hum only.
    if args.jumps:
        jumps = [f * FRAME for f in taps if playing + 0.6 < f * FRAME < heard_until - 0.3]
        check("jumps", bool(jumps), f"{len(jumps)} Space taps in play")
        for t in jumps:
            heard("jump", t, LOUD, 0.0, 0.25)

    if args.bumps > 0:
        bumps = [e["t"] for e in events
                 if e["event"] == "contact" and playing < e["t"] < heard_until - 0.2]
        check("bumps", len(bumps) >= args.bumps, f"{len(bumps)} in play, at least {args.bumps}")
        for t in bumps:
            heard("bump", t, BUMP, -0.05, 0.15)

    if sound_off is not None:
        # The match's clock stood still while the menu was open, so the capture holds none of
        # those frames: the toggle's moment is where the match went on, and from there on Sound
        # off must hold.
        resumed = min([f for f in escapes if f > sound_off] + [sound_off])
        pause = resumed - min([f for f in escapes if f < sound_off] + [resumed])
        after = rms[window((resumed - pause) * FRAME + 2 * FRAME) + 1:]
        loudest = max(after) if after else 1.0
        check("silence with Sound off", bool(after) and loudest == 0.0,
              f"loudest {loudest:.4f} over {len(after)} windows once the match went on")

    if failures:
        print(f"{len(failures)} missed: {', '.join(failures)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
