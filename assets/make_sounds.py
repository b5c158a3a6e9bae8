"""Builds Darkwell's sound pack from assets/sounds.tsv with flite, festival and sox.

Usage: make_sounds.py [--check | --force] [--jobs N] [--only ID,...] [-v] [DIR]
  DIR      the folder that stands for the game's "./sounds" (default: ./sounds)
  --check  exit 0 if DIR holds a complete pack made from the current sources, else 1
  --force  regenerate even when DIR is up to date
  --only   render just these clip ids (for tuning; leaves the pack's stamp alone)
  -v       print each clip's length and levels as written

Each manifest line (tab-separated): id, path, kind, text or recipe, voice, level, caption.
  speech, scene, prompt, answer (a reply to one of the player's own keys, no line of
  the story): the text is spoken with the line's voice (companion,
    narrator, caller or key; see VOICES; "-" for effects). Inside it, a voice's name in
    braces ("{companion}") switches voice, "{pause S}" inserts S seconds of
    silence and "{sound LAYERS}" inserts a synthesised sound (recipe syntax below).
  effect, loop: the recipe is a list of layers separated by " ; ". A layer is
    optional placements "@T" or "@T:G" (start at T seconds, gain G dB; default @0)
    followed by sox effects run on silence, e.g. "synth 0.3 brownnoise lowpass 400".
    "@scatter:N:FROM:TO:GMIN:GMAX:SEED" places the layer N times at pseudo-random
    starts in [FROM, TO) seconds with gains in [GMIN, GMAX] dB (crackles, clicks, bubbles).
    The layers are rendered once each and mixed. A loop recipe may begin with
    "{crossfade S linear|equal}" (default 0.5 s, equal power): the end of the render
    is faded into its start, so the loop is S shorter than the render and its last
    sample leads into its first as smoothly as any two neighbours inside it.
  level: "RMS/PEAK" in dBFS for one-shots (the peak ceiling wins over the RMS target),
    "RMS" for loops (never peak-normalised). RMS is measured over the sounding part:
    20 ms windows within 30 dB of the loudest.
  caption: read by scripts/clip-table.awk for the game; the generator only checks it is there.

Every answer (the game's own voice: menus and the answers to the player's keys) is also
written at each of SPEEDS, sped up with sox's tempo (pitch kept) into DIR/fast/ and
DIR/faster/ under the same relative path ("fast/menu/quit.wav"): the game plays those
at the voice speed the player chose.

Every file is written as plain PCM WAV, 16-bit signed, mono, 44.1 kHz. sox runs with
-R (fixed seeds) and without dither, and flite and festival's HTS voice are deterministic,
so the same sources give the same bytes. A run first removes DIR/.stamp and writes it last (a hash of the
manifest and of the generator): an interrupted run never looks complete.
"""

import argparse
import array
import concurrent.futures
import hashlib
import math
import operator
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

RATE = 44100
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MANIFEST = os.path.join(ROOT, "assets", "sounds.tsv")
# Every file whose content decides the pack's bytes; their hash is the stamp.
SOURCES = [MANIFEST, os.path.abspath(__file__), os.path.join(ROOT, "scripts", "make-sounds")]
STAMP = ".stamp"
KINDS = {"speech", "scene", "prompt", "answer", "effect", "loop"}
SPOKEN = {"speech", "scene", "prompt", "answer"}

# Speech engine, its voice, its settings, and the sox effects applied to its output (flite
# speaks at 16 kHz, festival's HTS voice at 32 kHz; both are resampled to RATE after these).
FESTIVAL_VOICE = "cmu_us_slt_arctic_hts"
VOICES = {
    # The companion, a young woman, close and dry: festival's HTS build of the slt voice,
    # which a speech recogniser understands far better than flite's slt.
    "companion": ("festival", FESTIVAL_VOICE, [], ["highpass", "70"]),
    # The narrator: a lower male voice, a touch slower, in a small dark room.
    "narrator": ("flite", "rms", ["--setf", "duration_stretch=1.08"],
                 ["highpass", "60", "pad", "0", "0.4", "reverb", "18", "50", "60"]),
    # The narrator calling the chase: the same voice, faster and dry, so a prompt is short.
    "caller": ("flite", "rms", ["--setf", "duration_stretch=0.92"], ["highpass", "60"]),
    # The narrator's voice at its normal pace, dry, ending where the words end (and a
    # comma's breath after them): the key a chase prompt names, and the answers to the
    # player's keys, which the game plays back to back ("She is to your right," "three
    # steps away.").
    "key": ("flite", "rms", ["--setf", "duration_stretch=1.0"],
            ["highpass", "60", "reverse", "silence", "1", "0.005", "-60d", "reverse",
             "pad", "0", "0.08"]),
}
# The interface voice's speeds beyond normal: folder name, tempo factor (pitch kept).
SPEEDS = [("fast", 1.35), ("faster", 1.7)]
# Each tool and the Debian packages that bring it.
TOOLS = {"sox": "sox", "flite": "flite", "text2wave": "festival festvox-us-slt-hts"}


class Failure(Exception):
    pass


# ---- manifest ----------------------------------------------------------------------

class Clip:
    def __init__(self, lineno, fields):
        self.lineno = lineno
        self.id, self.path, self.kind, self.source = fields[:4]
        self.voice = fields[4] if len(fields) > 4 else "-"
        self.level = fields[5] if len(fields) > 5 else ""

    def where(self):
        return f"assets/sounds.tsv:{self.lineno} ({self.id})"


def read_manifest(path=MANIFEST):
    clips, seen_ids, seen_paths = [], set(), set()
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 7:
                raise Failure(f"assets/sounds.tsv:{lineno}: expected 7 tab-separated columns")
            clip = Clip(lineno, fields)
            if clip.kind not in KINDS:
                raise Failure(f"{clip.where()}: unknown kind {clip.kind!r}")
            if not clip.path.startswith("./sounds/") or "/../" in clip.path:
                raise Failure(f"{clip.where()}: path must lie under ./sounds/")
            if clip.id in seen_ids or clip.path in seen_paths:
                raise Failure(f"{clip.where()}: id or path given twice")
            if clip.kind in SPOKEN and clip.voice not in VOICES:
                raise Failure(f"{clip.where()}: unknown voice {clip.voice!r}")
            parse_level(clip)
            seen_ids.add(clip.id)
            seen_paths.add(clip.path)
            clips.append(clip)
    return clips


def parse_level(clip):
    parts = clip.level.split("/")
    try:
        values = [float(p) for p in parts]
    except ValueError:
        values = []
    want = 1 if clip.kind == "loop" else 2
    if len(values) != want:
        shape = "RMS" if want == 1 else "RMS/PEAK"
        raise Failure(f"{clip.where()}: level must be {shape} in dBFS, got {clip.level!r}")
    return values[0], (values[1] if want == 2 else None)


def relative_path(clip):
    return clip.path[len("./sounds/"):]


def pack_files(clip):
    """Every file the pack holds for `clip`: its own, and an answer's copies at each speed."""
    files = [relative_path(clip)]
    if clip.kind == "answer":
        files += [os.path.join(name, relative_path(clip)) for name, _ in SPEEDS]
    return files


# ---- stamp -------------------------------------------------------------------------

def source_hash():
    h = hashlib.sha256()
    for p in SOURCES:
        with open(p, "rb") as f:
            data = f.read()
        h.update(os.path.basename(p).encode() + b"\0" + str(len(data)).encode() + b"\0" + data)
    return h.hexdigest()


def pack_state(out_dir, clips):
    """None if DIR holds a complete pack from the current sources, else the reason."""
    try:
        with open(os.path.join(out_dir, STAMP), encoding="utf-8") as f:
            stamp = f.read().strip()
    except OSError:
        return "no complete pack there (no stamp)"
    if stamp != source_hash():
        return "made from older sources"
    for clip in clips:
        for rel in pack_files(clip):
            if not os.path.isfile(os.path.join(out_dir, rel)):
                return f"missing {rel}"
    return None


# ---- sound helpers -----------------------------------------------------------------

def run(cmd, what, stdin=None):
    try:
        done = subprocess.run(cmd, input=stdin, capture_output=True, check=False)
    except OSError as e:
        raise Failure(f"{what}: cannot run {cmd[0]}: {e}")
    if done.returncode != 0:
        raise Failure(f"{what}: {cmd[0]} failed: {done.stderr.decode(errors='replace').strip()}")
    return done.stdout


def floats(raw):
    a = array.array("f")
    a.frombytes(raw)
    return a


SOX_FLOAT_OUT = ["-t", "f32", "-r", str(RATE), "-c", "1", "-"]


def synth_layer(effects, what):
    cmd = ["sox", "-R", "-r", str(RATE), "-c", "1", "-n"] + SOX_FLOAT_OUT + effects
    return floats(run(cmd, what))


def scatter(count, start, end, gain_min, gain_max, seed):
    """`count` (start, gain) pairs from a fixed 64-bit LCG: the same on every machine."""
    start, end, gain_min, gain_max = float(start), float(end), float(gain_min), float(gain_max)
    state = int(seed) * 2654435761 + 1
    def uniform():
        nonlocal state
        state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (state >> 11) / float(1 << 53)
    return [(start + uniform() * (end - start), gain_min + uniform() * (gain_max - gain_min))
            for _ in range(int(count))]


def parse_layers(recipe, what):
    """[(placements, sox effects)] from "@T:G ... effects ; ..."."""
    layers = []
    for part in recipe.split(";"):
        tokens = part.split()
        if not tokens:
            continue
        placements = []
        while tokens and tokens[0].startswith("@"):
            placement = tokens.pop(0)[1:]
            try:
                if placement.startswith("scatter:"):
                    placements.extend(scatter(*placement.split(":")[1:]))
                else:
                    t, _, g = placement.partition(":")
                    placements.append((float(t), float(g) if g else 0.0))
            except (TypeError, ValueError):
                raise Failure(f"{what}: bad placement @{placement}")
        if not tokens:
            raise Failure(f"{what}: layer without effects")
        layers.append((placements or [(0.0, 0.0)], tokens))
    if not layers:
        raise Failure(f"{what}: empty recipe")
    return layers


def render_layers(recipe, what):
    rendered = []
    length = 0
    for placements, effects in parse_layers(recipe, what):
        samples = synth_layer(effects, what)
        for start, gain_db in placements:
            offset = round(start * RATE)
            rendered.append((offset, 10 ** (gain_db / 20), samples))
            length = max(length, offset + len(samples))
    out = array.array("f", bytes(4 * length))
    for offset, gain, samples in rendered:
        end = offset + len(samples)
        if gain != 1.0:
            samples = map(gain.__mul__, samples)
        out[offset:end] = array.array("f", map(operator.add, out[offset:end], samples))
    return out


def crossfade_loop(samples, seconds, curve, what):
    """Fades the last `seconds` of the render into its start; returns the loop."""
    n = round(seconds * RATE)
    if n < 1 or len(samples) < 3 * n:
        raise Failure(f"{what}: render too short for a {seconds} s crossfade")
    length = len(samples) - n
    loop = samples[:length]
    tail = samples[length:]
    for i in range(n):
        t = i / n
        if curve == "linear":
            fin, fout = t, 1.0 - t
        else:  # equal power: uncorrelated material keeps its level through the join
            fin, fout = math.sin(t * math.pi / 2), math.cos(t * math.pi / 2)
        loop[i] = samples[i] * fin + tail[i] * fout
    return loop


def edge_fades(samples, ms=4):
    """A few milliseconds of fade at both ends: a one-shot never starts or stops with a click."""
    n = min(len(samples) // 2, round(ms * RATE / 1000))
    for i in range(n):
        g = i / n
        samples[i] *= g
        samples[-1 - i] *= g
    return samples


def silence(seconds):
    return array.array("f", bytes(4 * round(seconds * RATE)))


def speak(text, voice, work, what):
    engine, engine_voice, opts, effects = VOICES[voice]
    # Both engines read plain ASCII best; the words stay the same.
    plain = (text.replace("\u2026", "...").replace("\u2019", "'")
             .replace("\u201c", '"').replace("\u201d", '"'))
    wav = os.path.join(work, "speech.wav")
    if engine == "festival":
        words = os.path.join(work, "speech.txt")
        with open(words, "w", encoding="ascii", errors="replace") as f:
            f.write(plain + "\n")
        run(["text2wave", "-eval", f"(voice_{engine_voice})"] + opts + ["-o", wav, words], what)
    else:
        run(["flite", "-voice", engine_voice] + opts + ["-t", plain, "-o", wav], what)
    # Both engines lead with a breath of silence, at times with a faint click before it that a
    # -60 dB trim keeps (then 120 ms of breath stay): a line should start at once.
    trim = ["silence", "1", "0.005", "-50d"]
    samples = floats(run(["sox", "-R", wav] + SOX_FLOAT_OUT + trim + effects + ["rate", "-v", str(RATE)], what))
    return edge_fades(samples)


TOKEN = re.compile(r"\{([^{}]*)\}")
SPEECH_LEVEL = -20.0  # dBFS: where a spoken stretch sits beside the sounds of its clip


def render_spoken(clip, work):
    voice = clip.voice
    pieces = []
    pos = 0
    for m in list(TOKEN.finditer(clip.source)) + [None]:
        text = clip.source[pos:m.start() if m else len(clip.source)].strip()
        if text:
            # Each stretch of speech at one level, so neither voice of a scene drowns the other.
            speech = speak(text, voice, work, clip.where())
            gain = 10 ** ((SPEECH_LEVEL - measure(speech)[0]) / 20)
            pieces.append(array.array("f", map(gain.__mul__, speech)))
        if m is None:
            break
        pos = m.end()
        word, _, rest = m.group(1).strip().partition(" ")
        if word in VOICES and not rest:
            voice = word
        elif word == "pause" and re.fullmatch(r"[0-9]*\.?[0-9]+", rest):
            pieces.append(silence(float(rest)))
        elif word == "sound":
            pieces.append(render_layers(rest, clip.where()))
        else:
            raise Failure(f"{clip.where()}: unknown directive {{{m.group(1)}}}")
    out = array.array("f")
    for p in pieces:
        out.extend(p)
    return out


def render_effect(clip):
    recipe = clip.source
    crossfade, curve = 0.5, "equal"
    m = re.match(r"\s*\{crossfade\s+([0-9.]+)\s+(linear|equal)\}", recipe)
    if m:
        crossfade, curve = float(m.group(1)), m.group(2)
        recipe = recipe[m.end():]
    elif "{" in recipe:
        raise Failure(f"{clip.where()}: unknown directive in recipe")
    samples = render_layers(recipe, clip.where())
    if clip.kind == "loop":
        return crossfade_loop(samples, crossfade, curve, clip.where())
    return edge_fades(samples)


def measure(samples):
    """(gated RMS, peak) in dBFS."""
    win = round(0.02 * RATE)
    powers = []
    for i in range(0, len(samples) - win + 1, win):
        seg = samples[i:i + win]
        powers.append(sum(map(operator.mul, seg, seg)) / win)
    if not powers:
        seg = samples
        powers = [sum(map(operator.mul, seg, seg)) / max(1, len(seg))]
    loudest = max(powers)
    if loudest <= 0:
        return -math.inf, -math.inf
    kept = [p for p in powers if p >= loudest * 1e-3]
    rms = 10 * math.log10(sum(kept) / len(kept))
    peak = max(max(samples), -min(samples))
    return rms, 20 * math.log10(peak)


def write_wav(samples, gain_db, path, what):
    # No dither: the same floats always round to the same 16-bit samples.
    cmd = ["sox", "-R", "-D", "-t", "f32", "-r", str(RATE), "-c", "1", "-",
           "-b", "16", "-e", "signed-integer", "-c", "1", "-r", str(RATE), "-t", "wavpcm",
           path, "gain", f"{gain_db:.4f}"]
    run(cmd, what, stdin=samples.tobytes())


def write_leveled(clip, samples, out_dir, rel):
    """Brings `samples` to the clip's level and moves the file into place at `rel`;
    returns (rms, peak, seconds) as written."""
    rms, peak = measure(samples)
    if rms == -math.inf:
        raise Failure(f"{clip.where()}: the render is silent")
    target, ceiling = parse_level(clip)
    gain = target - rms
    if ceiling is not None:
        gain = min(gain, ceiling - peak)
    elif peak + gain > -0.5:
        raise Failure(f"{clip.where()}: at RMS {target} dBFS the loop would peak at "
                      f"{peak + gain:.1f} dBFS; tame its recipe")
    path = os.path.join(out_dir, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    part = os.path.join(os.path.dirname(path), f".partial-{os.getpid()}-{clip.id}.wav")
    try:
        write_wav(samples, gain, part, clip.where())
        os.replace(part, path)
    finally:
        if os.path.exists(part):
            os.unlink(part)
    return rms + gain, peak + gain, len(samples) / RATE


def at_tempo(samples, factor, what):
    """`samples` sped up by `factor`, pitch kept (sox tempo, tuned for speech)."""
    cmd = ["sox", "-R", "-t", "f32", "-r", str(RATE), "-c", "1", "-"] + SOX_FLOAT_OUT + \
          ["tempo", "-s", str(factor)]
    return edge_fades(floats(run(cmd, what, stdin=samples.tobytes())))


def make_clip(clip, out_dir):
    """Renders one clip (an answer at every speed) and moves it into place; returns
    (rms, peak, seconds) as written at normal speed."""
    with tempfile.TemporaryDirectory(prefix="darkwell-sound-") as work:
        if clip.kind in SPOKEN:
            samples = render_spoken(clip, work)
        else:
            samples = render_effect(clip)
    written = write_leveled(clip, samples, out_dir, relative_path(clip))
    if clip.kind == "answer":
        for name, factor in SPEEDS:
            write_leveled(clip, at_tempo(samples, factor, clip.where()), out_dir,
                          os.path.join(name, relative_path(clip)))
    return written


# ---- main --------------------------------------------------------------------------

def check_tools():
    missing = [f"missing tool: {t}; install it with scripts/setup or apt-get install {packages}"
               for t, packages in TOOLS.items() if shutil.which(t) is None]
    if shutil.which("text2wave") and not festival_voice_installed():
        missing.append(f"missing festival voice: {FESTIVAL_VOICE}; install it with scripts/setup "
                       f"or apt-get install {TOOLS['text2wave']}")
    if missing:
        for m in missing:
            print(f"make-sounds: {m}", file=sys.stderr)
        sys.exit(2)


def festival_voice_installed():
    """Whether festival has the companion's voice, asked of festival itself (about 1 s)."""
    probe = f'(print (if (member_string "{FESTIVAL_VOICE}" (voice.list)) "yes" "no"))'
    try:
        done = subprocess.run(["festival", "--batch", probe], capture_output=True, check=False)
    except OSError:
        return False
    return b"yes" in done.stdout


def main(argv):
    ap = argparse.ArgumentParser(prog="make-sounds", description="Generates Darkwell's sound pack.")
    ap.add_argument("dir", nargs="?", default="./sounds")
    mode = ap.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true", help="exit 0 if DIR is complete and up to date")
    mode.add_argument("--force", action="store_true", help="regenerate even if up to date")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 2))
    ap.add_argument("--only", metavar="ID[,ID...]", help="render only these clips (for tuning)")
    ap.add_argument("--verbose", "-v", action="store_true", help="print each clip's length and levels")
    args = ap.parse_args(argv)

    try:
        clips = read_manifest()
    except (Failure, OSError) as e:
        print(f"make-sounds: {e}", file=sys.stderr)
        return 2
    out_dir = args.dir
    if args.check:
        reason = pack_state(out_dir, clips)
        if reason:
            print(f"make-sounds: {out_dir} is stale: {reason}", file=sys.stderr)
            return 1
        return 0
    if args.only:
        wanted = set(args.only.split(","))
        unknown = wanted - {c.id for c in clips}
        if unknown:
            print(f"make-sounds: unknown clip ids: {' '.join(sorted(unknown))}", file=sys.stderr)
            return 2
        clips = [c for c in clips if c.id in wanted]
    elif not args.force and pack_state(out_dir, clips) is None:
        print(f"make-sounds: {out_dir} is up to date")
        return 0

    check_tools()
    started = time.monotonic()
    os.makedirs(out_dir, exist_ok=True)
    if not args.only:
        try:
            os.unlink(os.path.join(out_dir, STAMP))
        except FileNotFoundError:
            pass
        # Left behind by a run that was killed outright.
        for folder, _, names in os.walk(out_dir):
            for name in names:
                if name.startswith((".partial-", ".stamp-")):
                    os.unlink(os.path.join(folder, name))
    digest = source_hash()
    # Longest first (scenes), so the pool does not end waiting on one long job.
    order = sorted(clips, key=lambda c: (c.kind not in ("scene", "loop"), -len(c.source)))
    failures = []
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(make_clip, c, out_dir): c for c in order}
        for fut in concurrent.futures.as_completed(futures):
            clip = futures[fut]
            try:
                results[clip.id] = fut.result()
            except Failure as e:
                failures.append(str(e))
            except Exception as e:  # a fault of the generator itself: still name the clip
                failures.append(f"{clip.where()}: {type(e).__name__}: {e}")
    if failures:
        for f in failures:
            print(f"make-sounds: {f}", file=sys.stderr)
        return 1
    if args.verbose:
        for c in clips:
            rms, peak, seconds = results[c.id]
            print(f"{seconds:6.2f} s  rms {rms:6.1f}  peak {peak:6.1f}  {relative_path(c)}")
    if not args.only:
        tmp = os.path.join(out_dir, f".stamp-{os.getpid()}")
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(digest + "\n")
        os.replace(tmp, os.path.join(out_dir, STAMP))
    print(f"make-sounds: {len(clips)} clips in {out_dir} ({time.monotonic() - started:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
