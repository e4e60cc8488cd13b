#!/usr/bin/env bash
# Builds the player and plays a demo: the bundled sample demo, or the demo folder given.
# With a display it plays in a window. Without one it renders the demo off-screen in
# record mode and turns the frames and the demo's own sound track into an MP4, then says
# where it is.
#
#   ./play.sh [--no-build] [DEMO_FOLDER]
#
# Only the player and the sample demo's data are built here; ./test.sh builds the rest.
# --no-build uses the player already in build/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build=1
if [ "${1:-}" = "--no-build" ]; then
  build=0
  shift
fi
[ "$build" -eq 0 ] || "$here/scripts/setup.sh" travek sample_demo

demo="${1:-$here/build/sample}"
demo="$(cd "$demo" && pwd)"
fps=25

if [ -n "${DISPLAY:-}" ]; then
  cd "$demo"
  status=0
  "$here/build/travek" || status=$?
  if [ "$status" -ne 0 ] && grep -q "FMod: Error initializing output device." stderr.txt; then
    # no sound card here: play the pictures with silent sound output
    echo "No sound card: playing without music."
    status=0
    SDL_AUDIODRIVER=dummy "$here/build/travek" || status=$?
  fi
  # the player itself printed its error and where its log is
  exit "$status"
fi

# The demo is played from a copy, so that its folder is left as it was; the player records
# every frame and the music as the sound section plays it, whatever the scripts say.
work="$(mktemp -d)"
mkdir -p "$work/demo"
cp -r "$demo/." "$work/demo/"
echo "Rendering $demo off-screen..."
status=0
(cd "$work/demo" && env -u DISPLAY "$here/build/travek" --record "$work/video" --fps "$fps" 2>"$work/terminal.txt") || status=$?
if [ "$status" -ne 0 ]; then
  echo "The player stopped with status $status:" >&2
  grep -E '^Error: |^[^ ]+:[0-9]+: ' "$work/terminal.txt" >&2 || grep '^travek: ' "$work/terminal.txt" >&2 \
    || tail -n 1 "$work/demo/stderr.txt" >&2 || true
  echo "Full log: $work/demo/stderr.txt (the copy of the demo is kept in $work; remove it when done)" >&2
  exit "$status"
fi

out="$here/build/$(basename "$demo").mp4"
ffmpeg -loglevel error -y -framerate "$fps" -i "$work/video/%08d.tga" -i "$work/video/soundtrack.wav" \
  -map 0:v -map 1:a -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 192k "$out"
rm -rf "$work"
echo "Wrote $out"
