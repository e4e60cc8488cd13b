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
  status=0
  "$here/build/travek" || status=$?
  if [ "$status" -ne 0 ] && grep -q "FMod: Error initializing output device." stderr.txt; then
    # no sound card here: play the pictures with silent sound output
    echo "No sound card: playing without music."
    status=0
    SDL_AUDIODRIVER=dummy "$here/build/travek" || status=$?
  fi
  [ "$status" -eq 0 ] || tail -n 1 stderr.txt >&2
  exit "$status"
fi

work="$(mktemp -d)"
cp -r "$demo/." "$work/"
mkdir -p "$work/video"
# a script of its own, read like any other: record every frame, no sound card needed
# (frames are stepped, not played in real time, so music played meanwhile would be of no use)
printf 'record 1\nrecord_fps 25\nsound 0\n' > "$work/zz_offscreen_record.tvk"
echo "Rendering $demo off-screen..."
status=0
(cd "$work" && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$here/build/travek") || status=$?
if [ "$status" -ne 0 ]; then
  echo "The player stopped with status $status:" >&2
  tail -n 3 "$work/stderr.txt" >&2
  exit "$status"
fi

out="$here/build/$(basename "$demo").mp4"
music=()
if [ -f "$work/music.txt" ]; then
  # music.txt: the music file (relative to the demo folder) and the second of it the
  # recording starts at. The player rendered without sound, so the music goes in here.
  track="" start=""
  read -r track start < "$work/music.txt" || true
  if [ -n "$track" ] && [ -f "$work/$track" ]; then
    music=(-ss "${start:-0}" -i "$work/$track" -c:a aac -b:a 192k -shortest)
  else
    echo "music.txt names '$track', which is not in the demo folder: the video has no sound" >&2
  fi
fi
ffmpeg -loglevel error -y -framerate 25 -i "$work/video/%08d.tga" "${music[@]}" \
  -c:v libx264 -pix_fmt yuv420p "$out"
rm -rf "$work"
echo "Wrote $out"
