#!/usr/bin/env bash
# The sample demo to MP4 three ways, in one run, timed: the old path (record TGA frames and
# the sound track with --record, then encode them with ffmpeg), --export (frames piped
# to ffmpeg as they are drawn) and --export --jobs 2 (two parts at once, joined). Wall time and processor time (user + system, the player and
# ffmpeg together) are given as multiples of the demo's length. Without a display both
# render off screen.
#
#   bench/export.sh [BUILD_DIR] [-- EXTRA PLAYER OPTIONS]
#   BENCH_VARIABLES="gl_fast_effects 0" bench/export.sh    # lines added to the demo's scripts
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
extra=("$@")
player="$build/travek"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/sample" "$work/demo"
[ -z "${BENCH_VARIABLES:-}" ] || printf '%s\n' "$BENCH_VARIABLES" > "$work/demo/zz_bench.tvk"
length=$(grep -h '^demo_end' "$work/demo"/*.tvk | tail -1 | awk '{print $2}')

# wall, user and system seconds of a command and its children
timed() { /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>"$work/terminal" && cat "$work/time"; }
row() {   # name wall user system
  awk -v n="$1" -v w="$2" -v u="$3" -v s="$4" -v l="$length" \
    'BEGIN { printf "%-34s %8.1f s %6.2fx %8.1f s %6.2fx\n", n, w, w / l, u + s, (u + s) / l }'
}
echo "Sample demo: $length s; load average $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
printf '%-34s %10s %7s %10s %7s\n' "" "wall" "/length" "CPU" "/length"

read -r rw ru rs < <(cd "$work/demo" && SDL_AUDIODRIVER=dummy timed "$player" --record "$work/video" --fps 25 "${extra[@]}")
frames_size=$(du -sh "$work/video" | cut -f1)
row "--record (TGA frames, $frames_size)" "$rw" "$ru" "$rs"
read -r ew eu es < <(timed ffmpeg -loglevel error -y -framerate 25 -i "$work/video/%08d.tga" -i "$work/video/soundtrack.wav" \
  -map 0:v -map 1:a -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 192k "$work/recorded.mp4")
row "  then ffmpeg (old play.sh)" "$ew" "$eu" "$es"
row "  together" "$(echo "$rw + $ew" | bc)" "$(echo "$ru + $eu" | bc)" "$(echo "$rs + $es" | bc)"
rm -rf "$work/video"

read -r xw xu xs < <(cd "$work/demo" && SDL_AUDIODRIVER=dummy timed "$player" --export "$work/exported.mp4" "${extra[@]}")
row "--export ($(du -h "$work/exported.mp4" | cut -f1))" "$xw" "$xu" "$xs"
grep '^Export: ' "$work/demo/stderr.txt" | tail -1

read -r jw ju js < <(cd "$work/demo" && SDL_AUDIODRIVER=dummy timed "$player" --export "$work/jobs.mp4" --jobs 2 "${extra[@]}")
row "--export --jobs 2 ($(du -h "$work/jobs.mp4" | cut -f1))" "$jw" "$ju" "$js"
grep -h '^Part ' "$work/demo"/stderr-part*.txt
