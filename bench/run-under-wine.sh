#!/usr/bin/env bash
# Runs the win32 bench under Wine: the real .gau files.
#
# By default they play into the software sound device, the dsound.dll that
# the build puts beside bench.exe: an override for this run alone has Wine's
# loader take it for the modules' DSOUND.dll import, so the bench sees every
# sound as natively and writes the same cockpit.wav (flat out: the device's
# clock is the bench's). With --real-sound they play through Wine's own
# DirectSound in real time instead, which the bench cannot see into: Wine's
# audio goes to a private ALSA configuration whose default device writes the
# mixed samples to a file, which becomes the WAV. Either way this script then
# turns the bench's PPM pictures into PNG and draws the chart, natively.
#
# usage: bench/run-under-wine.sh [--bench EXE] [--modules DIR] [--prefix DIR] [--real-sound]
#                                (SCENARIO | --default | --batch LIST) --out DIR [--quiet]
#   --bench       the win32 bench (default build/win32/bench/bench.exe)
#   --modules     the .gau folder (default dist/)
#   --prefix      the Wine prefix (default build/win32/wineprefix; made if missing)
#   --real-sound  Wine's own DirectSound, captured through ALSA
# Each run has a HOME of its own (made and removed here); nothing else is
# written outside --out.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench_exe=$root/build/win32/bench/bench.exe
modules=$root/dist
prefix=${WINEPREFIX:-$root/build/win32/wineprefix}
out=
real_sound=0
batch=0
args=()
while [ $# -gt 0 ]; do
    case $1 in
        --bench) bench_exe=$2; shift 2 ;;
        --modules) modules=$2; shift 2 ;;
        --prefix) prefix=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --real-sound) real_sound=1; shift ;;
        --batch) batch=1; args+=("$1" "$2"); shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done
[ -n "$out" ] || { echo "run-under-wine: --out DIR is needed" >&2; exit 2; }
python=/usr/bin/python3
rate=44100

if [ -e "$out" ] && [ ! -d "$out" ]; then
    echo "run-under-wine: the output folder $out is a file: name a folder" >&2
    exit 2
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all
if [ ! -f "$prefix/system.reg" ]; then
    HOME=$home wineboot -i >/dev/null 2>&1
fi

if [ $real_sound = 1 ]; then
    # Wine's sound through ALSA into a file: a fixed format, so that the raw
    # samples can be read back without guessing. Wine's builtin dsound.dll,
    # even with ours beside bench.exe.
    cat > "$home/.asoundrc" <<EOF2
pcm.!default { type plug; slave { pcm "captured"; format S16_LE; rate $rate; channels 2 } }
pcm.captured { type file; slave.pcm "null"; file "$home/cockpit.raw"; format "raw" }
EOF2
    export WINEDLLOVERRIDES=dsound=b
    args=(--realtime "${args[@]}")
else
    if [ ! -f "$(dirname "$bench_exe")/dsound.dll" ]; then
        echo "run-under-wine: no software sound device (dsound.dll) beside $bench_exe; build the win32 preset, or give --real-sound" >&2
        exit 2
    fi
    export WINEDLLOVERRIDES=dsound=n,b
fi

# The bench's own summary names the PPM files; ours follows with the PNGs.
set +e
HOME=$home wine "$bench_exe" --modules "$modules" --out "$out" "${args[@]}" | tr -d '\r' \
    | grep -v -e '^picture: ' -e '^data: '
status=${PIPESTATUS[0]}
set -e

# Only the files this run made are converted, removed or added: the ones the
# bench's run list names (bench/files.h), which then names what replaced them.
"$python" - "$out" "$home" "$rate" "$real_sound" "$batch" <<'EOF2'
import glob, os, sys, wave
from PIL import Image

out, home, rate, real_sound, batch = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5] == "1"
LIST = ".bench-run"


def replace_into(path, write):
    """Writes `path` through a new file beside it, renamed over it when whole."""
    partial = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".partial-wine")
    fd = os.open(partial, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    try:
        with os.fdopen(fd, "wb") as f:
            write(f)
        os.replace(partial, path)
    except BaseException:
        os.remove(partial)
        raise


def listed(folder):
    try:
        with open(os.path.join(folder, LIST)) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return None


def relist(folder, lines):
    replace_into(os.path.join(folder, LIST), lambda f: f.write("".join(line + "\n" for line in lines).encode()))


folders = sorted(os.path.dirname(p) for p in glob.glob(os.path.join(out, "*", LIST))) if batch else [out]
for folder in folders:
    lines = listed(folder)
    if lines is None:
        continue
    for i, name in enumerate(lines):
        ppm = os.path.join(folder, name)
        if not (name.startswith("panel-t") and name.endswith(".ppm") and os.path.isfile(ppm) and not os.path.islink(ppm)):
            continue
        png = ppm[:-4] + ".png"
        image = Image.open(ppm)
        replace_into(png, lambda f: image.save(f, format="PNG"))
        os.remove(ppm)
        lines[i] = name[:-4] + ".png"
        if folder == out:
            print("picture: ", png)
    if not batch and "chart.png" not in lines:
        lines.append("chart.png")  # drawn below
    relist(folder, lines)

raw = os.path.join(home, "cockpit.raw")
if not real_sound:
    pass  # the bench wrote the device's mix itself
elif os.path.exists(raw):
    with open(raw, "rb") as f:
        frames = f.read()
    frames = frames[: len(frames) // 4 * 4]

    def write_wav(f):
        with wave.open(f, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(frames)
    replace_into(os.path.join(out, "cockpit.wav"), write_wav)
    lines = listed(out)
    if lines is not None and "cockpit.wav" not in lines:
        relist(out, lines + ["cockpit.wav"])
    print("audio:   ", os.path.join(out, "cockpit.wav"), f"({len(frames) // 4 / rate:.1f} s captured from Wine)")
else:
    print("note: Wine wrote no sound capture (no DirectSound device: the modules ran silent)")
EOF2
[ "$status" = 0 ] || exit "$status"
[ $batch = 1 ] && exit 0
# matplotlib keeps its settings and font cache in this run's own HOME, which
# goes with it: nothing shared with a run beside it, nothing left behind.
MPLCONFIGDIR=$home/matplotlib PYTHONDONTWRITEBYTECODE=1 \
    "$python" "$root/bench/chart.py" "$out/run.json" "$out/chart.png"
echo "chart:    $out/chart.png"
echo "data:     $out/run.json"
