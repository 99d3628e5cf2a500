#!/usr/bin/env bash
# Runs the win32 bench under Wine: the real .gau files, played through Wine's
# own DirectSound. Wine's audio goes to a private ALSA configuration whose
# default device writes the mixed samples to a file; afterwards this script
# turns that capture into the WAV, the bench's PPM pictures into PNG, and its
# run data into the chart, all natively.
#
# usage: bench/run-under-wine.sh [--bench EXE] [--modules DIR] [--prefix DIR]
#                                (SCENARIO | --default) --out DIR [--quiet]
#   --bench    the win32 bench (default build/win32/bench/bench.exe)
#   --modules  the .gau folder (default dist/)
#   --prefix   the Wine prefix (default build/win32/wineprefix; made if missing)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench_exe=$root/build/win32/bench/bench.exe
modules=$root/dist
prefix=${WINEPREFIX:-$root/build/win32/wineprefix}
out=
args=()
while [ $# -gt 0 ]; do
    case $1 in
        --bench) bench_exe=$2; shift 2 ;;
        --modules) modules=$2; shift 2 ;;
        --prefix) prefix=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done
[ -n "$out" ] || { echo "run-under-wine: --out DIR is needed" >&2; exit 2; }
python=/usr/bin/python3
rate=44100

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/panel-t*.ppm "$out"/panel-t*.png "$out"/cockpit.raw "$out"/cockpit.wav "$out"/chart.png

# Wine's sound through ALSA into a file: a fixed format, so that the raw
# samples can be read back without guessing.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cat > "$home/.asoundrc" <<EOF
pcm.!default { type plug; slave { pcm "captured"; format S16_LE; rate $rate; channels 2 } }
pcm.captured { type file; slave.pcm "null"; file "$out/cockpit.raw"; format "raw" }
EOF

export WINEPREFIX=$prefix WINEDEBUG=-all
if [ ! -f "$prefix/system.reg" ]; then
    HOME=$home wineboot -i >/dev/null 2>&1
fi

# The bench's own summary names the PPM files; ours follows with the PNGs.
HOME=$home wine "$bench_exe" --realtime --modules "$modules" --out "$out" "${args[@]}" | tr -d '\r' \
    | grep -v -e '^picture: ' -e '^data: '

"$python" - "$out" "$rate" <<'EOF'
import glob, os, sys, wave
from PIL import Image

out, rate = sys.argv[1], int(sys.argv[2])
for ppm in sorted(glob.glob(os.path.join(out, "panel-t*.ppm"))):
    png = ppm[:-4] + ".png"
    Image.open(ppm).save(png)
    os.remove(ppm)
    print("picture: ", png)
raw = os.path.join(out, "cockpit.raw")
if os.path.exists(raw):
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
EOF
# matplotlib keeps its settings and font cache in the build tree, not under $HOME.
MPLCONFIGDIR=$root/build/win32/matplotlib PYTHONDONTWRITEBYTECODE=1 \
    "$python" "$root/bench/chart.py" "$out/run.json" "$out/chart.png"
echo "chart:    $out/chart.png"
echo "data:     $out/run.json"
