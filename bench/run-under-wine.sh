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
# written outside --out. The run holds --out's lock as the bench does (a
# second run into it is refused), and reads the bench's run lists only as
# plain files of its own folders, never through a link.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench_exe=$root/build/win32/bench/bench.exe
modules=$root/dist
prefix=${WINEPREFIX:-$root/build/win32/wineprefix}
out=
real_sound=0
batch=0
args=()
needs_value() {
    [ $# -ge 2 ] || { echo "run-under-wine: $1 needs a value" >&2; exit 2; }
}
while [ $# -gt 0 ]; do
    case $1 in
        --bench) needs_value "$@"; bench_exe=$2; shift 2 ;;
        --modules) needs_value "$@"; modules=$2; shift 2 ;;
        --prefix) needs_value "$@"; prefix=$2; shift 2 ;;
        --out) needs_value "$@"; out=$2; shift 2 ;;
        --real-sound) real_sound=1; shift ;;
        --batch) needs_value "$@"; batch=1; args+=("$1" "$2"); shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done
[ -n "$out" ] || { echo "run-under-wine: --out DIR is needed" >&2; exit 2; }
python=/usr/bin/python3
rate=44100

if [[ $out == *[[:cntrl:]]* ]]; then
    echo "run-under-wine: the output folder's name holds a control character, which a Windows name cannot: $(printf %q "$out")" >&2
    exit 2
fi
if [ -e "$out" ] && [ ! -d "$out" ]; then
    echo "run-under-wine: the output folder $out is a file: name a folder" >&2
    exit 2
fi
mkdir -p -- "$out"
# Whatever bytes the name ends in (a command substitution drops newlines).
out=$(cd -- "$out" && pwd && echo .)
out=${out%$'\n.'}
# The bench's own lock on its output folder, held for the whole run (the
# pictures and the chart are made here, after the bench has ended); Wine is
# started without it, or the wineserver that outlives the run would keep it.
exec {out_lock}<"$out"
if ! flock --nonblock "$out_lock"; then
    echo "run-under-wine: another bench run is writing into $out: wait for it to end, or give another --out" >&2
    exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
export WINEPREFIX=$prefix WINEDEBUG=-all
if [ ! -f "$prefix/system.reg" ]; then
    HOME=$home wineboot -i >/dev/null 2>&1 {out_lock}<&-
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
HOME=$home wine "$bench_exe" --modules "$modules" --out "$out" "${args[@]}" {out_lock}<&- | tr -d '\r' \
    | grep -v -e '^picture: ' -e '^data: '
status=${PIPESTATUS[0]}
set -e

# Only the files this run made are converted, removed or added: the ones the
# bench's run list names (bench/core/files.h), which then names what replaced them.
"$python" - "$out" "$home" "$rate" "$real_sound" "$batch" <<'EOF2'
import os, signal, stat, sys, tempfile, wave
from PIL import Image

out, home, rate, real_sound, batch = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5] == "1"
LIST = ".bench-run"
MAX_LIST_BYTES = 64 * 1024  # as the bench bounds it
signal.signal(signal.SIGTERM, lambda signum, _: sys.exit(128 + signum))


def replace_into(path, write):
    """Writes `path` through a new file of its own beside it (named as the
    bench names its temporary files), renamed over it when whole."""
    fd, partial = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".partial-wine", dir=os.path.dirname(path))
    try:
        os.fchmod(fd, 0o644)
        with os.fdopen(fd, "wb") as f:
            write(f)
        os.replace(partial, path)
    except BaseException:
        os.remove(partial)
        raise


def listed(folder):
    """The run list of `folder`, read only as the bench reads it: a regular
    file of its own name (never a link, a FIFO or a device), of a bounded size."""
    try:
        fd = os.open(os.path.join(folder, LIST), os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        return None
    with os.fdopen(fd, "rb") as f:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        text = f.read(MAX_LIST_BYTES + 1)
    if len(text) > MAX_LIST_BYTES:
        return None
    return text.decode("utf-8", "replace").splitlines()


def relist(folder, lines):
    replace_into(os.path.join(folder, LIST), lambda f: f.write("".join(line + "\n" for line in lines).encode()))


def run_folders():
    """The folders of this run: --out itself, or (a batch) the plain folders
    in it, never one reached through a link."""
    if not batch:
        return [out]
    return sorted(e.path for e in os.scandir(out) if e.is_dir(follow_symlinks=False))


for folder in run_folders():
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
    "$python" "$root/bench/outputs/chart.py" "$out/run.json" "$out/chart.png"
echo "chart:    $out/chart.png"
echo "data:     $out/run.json"
