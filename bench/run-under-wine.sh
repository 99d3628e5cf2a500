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

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/panel-t*.ppm "$out"/panel-t*.png "$out"/cockpit.raw "$out"/cockpit.wav "$out"/chart.png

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
pcm.captured { type file; slave.pcm "null"; file "$out/cockpit.raw"; format "raw" }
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

"$python" - "$out" "$rate" "$real_sound" <<'EOF2'
import glob, os, sys, wave
from PIL import Image

out, rate, real_sound = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
for ppm in sorted(glob.glob(os.path.join(out, "**", "panel-t*.ppm"), recursive=True)):
    png = ppm[:-4] + ".png"
    Image.open(ppm).save(png)
    os.remove(ppm)
    if os.path.dirname(ppm) == out:
        print("picture: ", png)
raw = os.path.join(out, "cockpit.raw")
if not real_sound:
    pass  # the bench wrote the device's mix itself
elif os.path.exists(raw):
    with open(raw, "rb") as f:
        frames = f.read()
    frames = frames[: len(frames) // 4 * 4]
    with wave.open(os.path.join(out, "cockpit.wav"), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)
    os.remove(raw)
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
