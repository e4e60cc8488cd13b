#!/usr/bin/env bash
# Builds the player and plays a demo: the bundled sample demo, or the demo folder given.
# With a display it plays in a window. Without one it renders the demo off-screen in
# record mode and turns the frames (and the music) into an MP4, then says where it is.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/setup.sh"

demo="${1:-$here/build/sample}"
demo="$(cd "$demo" && pwd)"

if [ -n "${DISPLAY:-}" ]; then
  cd "$demo"
  exec "$here/build/travek"
fi

work="$(mktemp -d)"
cp -r "$demo/." "$work/"
mkdir -p "$work/video"
# a script of its own, read like any other: record every frame, no sound card needed
printf 'record 1\nrecord_fps 25\nsound 0\n' > "$work/zz_offscreen_record.tvk"
echo "Rendering $demo off-screen..."
status=0
(cd "$work" && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" "$here/build/travek") || status=$?
if [ "$status" -ne 0 ]; then
  echo "The player stopped with status $status:" >&2
  tail -n 3 "$work/stderr.txt" >&2
  exit "$status"
fi

out="$here/build/$(basename "$demo").mp4"
music=()
if [ -f "$work/music.txt" ]; then
  # music.txt: the music file and the second the recording starts at
  read -r track start < "$work/music.txt"
  music=(-ss "${start:-0}" -i "$work/$track" -shortest)
fi
ffmpeg -loglevel error -y -framerate 25 -i "$work/video/%08d.tga" "${music[@]}" \
  -c:v libx264 -pix_fmt yuv420p "$out"
rm -rf "$work"
echo "Wrote $out"
