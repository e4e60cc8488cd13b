#!/usr/bin/env bash
# A long run of a demo under live reload, to see that memory and open files stay flat.
#
#   scripts/soak.sh [MINUTES] [DEMO_FOLDER]      (defaults: 60, build/sample)
#
# TRAVEK names another player binary than build/travek (a copy, so that building goes on).
#
# Plays a copy of the demo with `loop 1` under `travek --watch` (with a virtual X server of
# its own when no display is set, and the dummy sound driver), and every few seconds touches
# one of its files in turn: a script, a picture, a model, a layer file, and a broken save of a
# script and of a layer file that the next turn mends. Every ten seconds it writes the
# player's resident memory and open files to soak.csv in the work folder; at the end it
# prints the figures from the second minute on (the first minute fills the caches) and exits
# 1 when the player died or memory grew by more than a tenth over the run.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
demo=${2:-build/sample}
player=${TRAVEK:-$PWD/build/travek}
[ -x "$player" ] || { echo "soak: build the player first (./play.sh or ./test.sh)"; exit 2; }

work=$(mktemp -d /tmp/travek-soak.XXXXXX)
cp -r "$demo" "$work/demo"
cd "$work/demo"
printf '\nloop 1\n' >> demo.tvk
echo "soak: $minutes minutes in $work/demo"

if [ -z "${DISPLAY:-}" ]; then
  n=70
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
fi
export SDL_AUDIODRIVER=dummy

"$player" --watch --window > "$work/terminal.txt" 2>&1 &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# the files touched, and pristine copies to mend broken saves from
script=scene1_space.tvk
layer=$(ls layers/*.lay | head -1)
picture=$(ls data/pictures/*.tga | head -1)
model=$(ls data/models/*.3ds | head -1)
mkdir -p "$work/pristine"
cp "$script" "$layer" "$picture" "$model" "$work/pristine/"
restore() { cp "$work/pristine/$(basename "$1")" "$1"; }

step=0
touch_next() {
  case $((step % 8)) in
    0) printf '\n; touched %d\n' "$step" >> "$script" ;;
    1) restore "$picture"; touch "$picture" ;;
    2) restore "$model"; touch "$model" ;;
    3) printf '\n; touched %d\n' "$step" >> "$layer" ;;
    4) printf '\n[image]\nstart 1\nend 2\nparam 1\n' >> "$script" ;;   # no string: a load error
    5) restore "$script" ;;
    6) printf 'mode nosuchmode\n' >> "$layer" ;;
    7) restore "$layer" ;;
  esac
  step=$((step + 1))
}

echo "second,rss_kb,open_files" > "$work/soak.csv"
start=$(date +%s)
end=$((start + minutes * 60))
next_sample=$start
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$pid" 2>/dev/null || { echo "soak: the player died; see $work/demo/stderr.txt"; exit 1; }
  now=$(date +%s)
  if [ "$now" -ge "$next_sample" ]; then
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    fds=$(ls "/proc/$pid/fd" | wc -l)
    echo "$((now - start)),$rss,$fds" >> "$work/soak.csv"
    next_sample=$((next_sample + 10))
  fi
  touch_next
  sleep 4
done

echo "soak: $step changes made; figures from the second minute on (soak.csv in $work):"
awk -F, 'NR > 1 && $1 >= 60 {
  if (!n++) { first = $2 }
  last = $2; if ($2 > max) max = $2; if (min == "" || $2 < min) min = $2
  if ($3 > fmax) fmax = $3; if (fmin == "" || $3 < fmin) fmin = $3
} END {
  printf "  resident memory: first %d KB, last %d KB, min %d KB, max %d KB\n", first, last, min, max
  printf "  open files: min %d, max %d\n", fmin, fmax
  exit (n == 0 || last > first * 1.1) ? 1 : 0
}' "$work/soak.csv"
