#!/usr/bin/env bash
# Builds the player and plays a demo: the bundled sample demo, or the demo folder given.
# With a display it plays in a window. Without one (or with --export) it renders the demo
# off screen and encodes it, with the demo's own sound track, into a video beside the demo
# folder (DEMO_NAME.mp4), or into FILE; it shows the progress and says where the video is.
#
#   ./play.sh [--no-build] [--export [FILE]] [--size WxH] [--fps N] [DEMO_FOLDER]
#
# FILE ends in .mp4, .mkv, .webm or .mov. --size applies to playing and exporting, --fps to
# exporting. Only the player and the sample demo's data are built here; ./test.sh builds the
# rest. --no-build uses the player already in build/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build=1
export=0
video=""
options=()
demo=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --export)
      export=1
      case "${2:-}" in *.mp4|*.mkv|*.webm|*.mov|*.MP4|*.MKV|*.WEBM|*.MOV) video="$2"; shift ;; esac ;;
    --size|--fps)
      [ $# -ge 2 ] || { echo "play.sh: $1 needs a value" >&2; exit 2; }
      options+=("$1" "$2"); shift ;;
    -*) echo "play.sh: unknown option '$1' (usage: ./play.sh [--no-build] [--export [FILE]] [--size WxH] [--fps N] [DEMO_FOLDER])" >&2; exit 2 ;;
    *) demo="$1" ;;
  esac
  shift
done
[ "$build" -eq 0 ] || "$here/scripts/setup.sh" travek sample_demo

demo="${demo:-$here/build/sample}"
demo="$(cd "$demo" && pwd)"

if [ -n "${DISPLAY:-}" ] && [ "$export" -eq 0 ]; then
  size=()
  [ "${#options[@]}" -gt 0 ] && for i in "${!options[@]}"; do
    [ "${options[$i]}" = "--size" ] && size=(--size "${options[$((i + 1))]}")
  done
  cd "$demo"
  status=0
  "$here/build/travek" "${size[@]}" || status=$?
  if [ "$status" -ne 0 ] && grep -q "FMod: Error initializing output device." stderr.txt; then
    # no sound card here: play the pictures with silent sound output
    echo "No sound card: playing without music."
    status=0
    SDL_AUDIODRIVER=dummy "$here/build/travek" "${size[@]}" || status=$?
  fi
  # the player itself printed its error and where its log is
  exit "$status"
fi

# The video goes beside the demo folder (two demos of the same folder name in different
# places do not overwrite each other), or where the command line said.
if [ -z "$video" ]; then
  video="$(dirname "$demo")/$(basename "$demo").mp4"
elif [ "${video#/}" = "$video" ]; then
  video="$PWD/$video"
fi

# The demo is played from a copy, so that its folder is left as it was (the player writes
# its logs where the demo is); the player renders off screen and shows its progress.
work="$(mktemp -d)"
cp -r "$demo/." "$work/"
echo "Exporting $demo to $video..."
status=0
(cd "$work" && SDL_AUDIODRIVER=dummy "$here/build/travek" --export "$video" "${options[@]}") || status=$?
if [ "$status" -ne 0 ]; then
  echo "Full log: $work/stderr.txt (the copy of the demo is kept in $work; remove it when done)" >&2
  exit "$status"
fi
rm -rf "$work"
echo "The video is $video"
