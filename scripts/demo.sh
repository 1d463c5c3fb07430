#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs what it needs, builds
# (the launcher bundle, the tools, the tests and the benchmarks: the build's
# defaults), starts the local update service with its sample state (the
# current launcher and the sample game 1.0.1, everything on 127.0.0.1 over
# HTTPS with a certificate authority made at start; the file domains slowed
# to 2 MiB/s so that the game's 12 MiB download can be watched) and runs the
# launcher bundle from a folder of its own, twice:
#   1. fresh install: in the launcher pass the launcher checks itself (its
#      version at the update API, then its files against its scheme); in the
#      game pass it finds no game, downloads, unzips and validates it, puts it
#      into its bundle's storage folder and starts it; the sample game reports
#      the launcher's process id and quits after a few seconds;
#   2. repair: a file of the installed game is damaged before this run; the
#      launcher pass is as before; in the game pass the validation of the
#      installed game fails, the game is downloaded again, replaced and
#      started.
# For each run and pass it prints the window's texts (each once, line breaks
# as lines) and the telemetry records of that pass (scripts/show-road.sh,
# from the launcher's trace), then where the screenshots
# (the launcher's window at start, and for the game: the download with its
# bar part-filled, the unzip, the validation) and logs are, and exits 0 only
# when both runs started the game and the second one repaired it.
# Without a display it runs the launcher under Xvfb (xvfb-run).
#
# Everything the demo writes stays in build/demo (the launcher's configuration
# and data folders included).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=$repo/build
demo=$build/demo

if [ "${1:-}" != "--road" ]; then
  scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
  echo "demo: building the launcher, its tools, tests and benchmarks"
  cmake --build build -j "$(nproc)"
  echo "demo: build finished"
  if [ -z "${DISPLAY:-}" ]; then
    echo "demo: no display, running the launcher under Xvfb"
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --road
  fi
  exec "$0" --road
fi

# ---- the road ---------------------------------------------------------------
launcher_bundle=$build/Hexora.app
if [ ! -x "$launcher_bundle/Contents/MacOS/Hexora" ]; then
  echo "demo: the launcher bundle $launcher_bundle was not built" >&2
  exit 1
fi
service_tool=$build/tools/hexora-update-service

rm -rf "$demo"
mkdir -p "$demo"/{logs,shots,home/config,home/data,home/cache,home/runtime,home/tmp,Applications}
chmod 700 "$demo/home/runtime"

echo "demo: starting the update service with its sample state"
"$service_tool" --dir "$demo/service" --sample > "$demo/logs/service.log" 2>&1 &
service_pid=$!
launcher_pid=
cleanup() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
wait_for 60 test -s "$demo/service/service.env" || { cat "$demo/logs/service.log" >&2; exit 1; }
set -a
# shellcheck disable=SC1091
. "$demo/service/service.env"
set +a
sed -n 's/^sample: /demo: the service offers /p' "$demo/logs/service.log"
echo "demo: update API $HEXORA_API_URLS, files $HEXORA_FILE_URLS, collector $HEXORA_RUM_URL"
game_version=$(sed -n 's/.*"file": "\(.*\)".*/\1/p' "$HEXORA_SERVICE_CONF")
game_zip=$HEXORA_SERVICE_FILES/update/game-$game_version/$game_version.zip
# Each file domain serves 2 MiB/s from now on (the "slow" switch).
touch "$HEXORA_SERVICE_MODES/files-0.slow" "$HEXORA_SERVICE_MODES/files-1.slow"

# The launcher lives in a folder of its own, as after a user copied it there.
cp -R "$launcher_bundle" "$demo/Applications/Hexora.app"
app=$demo/Applications/Hexora.app
storage=$app/storage
game_report=$demo/logs/game-report.txt

# Whether a process runs (a zombie waiting to be reaped does not).
running() { [ -r "/proc/$1/stat" ] && ! grep -q ') Z ' "/proc/$1/stat"; }
ready_count() {
  local count
  count=$(grep -c '^ready$' "$game_report" 2>/dev/null) || true
  echo "${count:-0}"
}
game_started_since() { [ "$(ready_count)" -gt "$1" ]; }
has_window() { xwininfo -name Hexora 2>/dev/null | grep -q IsViewable; }
window_or_gone() { has_window || ! running "$launcher_pid"; }
game_or_gone() { game_started_since "$1" || ! running "$launcher_pid"; }

# The window texts of one pass so far, one a line (scripts/show-road.sh tells
# the passes apart).
pass_texts() { "$repo/scripts/show-road.sh" --texts "$2" "$1"; }
# Whether the game pass showed a text beginning with $2 after its first $3 texts.
game_shows_after() { pass_texts "$1" game | tail -n +$(($3 + 1)) | grep -q "^$2"; }
game_shows_or_gone() { game_shows_after "$@" || ! running "$launcher_pid"; }
# Bytes of the game package that have arrived in storage/temp.
arrived_bytes() { find "$storage/temp" -maxdepth 1 -type f -printf '%s\n' 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
download_half_way() {
  local total arrived
  total=$(stat -c %s "$game_zip")
  arrived=$(arrived_bytes)
  [ "$arrived" -ge $((total / 3)) ] || ! running "$launcher_pid"
}
# A picture of the launcher's window only (also on the user's own screen).
photograph() {
  local window
  window=$(xwininfo -name Hexora 2>/dev/null | awk '/Window id:/ {print $4}')
  [ -n "$window" ] && import -window "$window" "$demo/shots/$1.png" 2>/dev/null || true
}

# Pictures of the game pass: the download with its bar part-filled, then the
# unzip and the validation that follow it.
photograph_game_pass() {
  local number=$1 log=$2 seen
  wait_for 60 game_shows_or_gone "$log" "Downloading update file" 0 || return 0
  running "$launcher_pid" || return 0
  wait_for 30 download_half_way || return 0
  running "$launcher_pid" && photograph "run$number-game-1-downloading"
  seen=$(pass_texts "$log" game | grep -n '^Downloading update file' | tail -1 | cut -d: -f1)
  # Decompression and validation each hold their state for a second.
  if wait_for 60 game_shows_or_gone "$log" "Decompressing files" "$seen" && running "$launcher_pid"; then
    photograph "run$number-game-2-decompressing"
  fi
  seen=$(pass_texts "$log" game | grep -n '^Decompressing files' | tail -1 | cut -d: -f1)
  if wait_for 30 game_shows_or_gone "$log" "Validating files" "$seen" && running "$launcher_pid"; then
    photograph "run$number-game-3-validating"
  fi
}

# run <number> <name>: starts the launcher, waits for the game, returns 0 when
# the game was started and the launcher quit.
run() {
  local number=$1 name=$2 before_ready
  before_ready=$(ready_count)
  echo
  echo "demo: run $number ($name)"
  (cd "$demo/Applications" && exec env -i \
      PATH=/usr/local/bin:/usr/bin:/bin HOME="$demo/home" LANG=C.UTF-8 \
      DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" \
      XDG_CONFIG_HOME="$demo/home/config" XDG_DATA_HOME="$demo/home/data" \
      XDG_CACHE_HOME="$demo/home/cache" XDG_RUNTIME_DIR="$demo/home/runtime" TMPDIR="$demo/home/tmp" \
      HEXORA_API_URLS="$HEXORA_API_URLS" HEXORA_FILE_URLS="$HEXORA_FILE_URLS" \
      HEXORA_RUM_URL="$HEXORA_RUM_URL" HEXORA_CA_FILE="$HEXORA_CA_FILE" \
      HEXORA_SAMPLE_GAME_SECONDS=3 HEXORA_SAMPLE_GAME_REPORT="$game_report" HEXORA_SHELL_TRACE=1 \
      "$app/Contents/MacOS/Hexora") > "$demo/logs/launcher-$number.log" 2>&1 &
  launcher_pid=$!
  local log=$demo/logs/launcher-$number.log
  if [ "$number" = 1 ] && wait_for 30 window_or_gone && has_window; then
    photograph "run$number-launcher-window"
  fi
  photograph_game_pass "$number" "$log"
  local started=0
  wait_for 120 game_or_gone "$before_ready" || true
  # The game writes its report line a moment after the launcher saw it start.
  if wait_for 5 game_started_since "$before_ready"; then started=1; fi
  local quit=0
  if wait_for 60 eval '! running "$launcher_pid"'; then quit=1; fi
  wait "$launcher_pid" 2>/dev/null || true
  launcher_of_run=$launcher_pid
  launcher_pid=
  echo "demo: the road of run $number:"
  "$repo/scripts/show-road.sh" "$log"
  if [ "$started" = 1 ]; then
    local game_pid game_arg
    game_pid=$(grep '^pid=' "$game_report" | tail -1 | cut -d= -f2)
    game_arg=$(grep '^arg=' "$game_report" | tail -1 | cut -d= -f2)
    echo "demo: the game started (pid $game_pid) and got the launcher's pid $game_arg (launcher pid $launcher_of_run)"
    wait_for 30 eval '! running "$game_pid"' && echo "demo: the game quit after a few seconds"
  else
    echo "demo: the game was NOT started in run $number"
  fi
  [ "$quit" = 1 ] && echo "demo: the launcher has quit" || echo "demo: the launcher did NOT quit"
  [ "$started" = 1 ] && [ "$quit" = 1 ]
}

package_downloads() { grep -c " 200 [0-9]* \"GET /update/game-$game_version/$game_version.zip" "$demo/service/logs/files.access.log" || true; }

status=0
run 1 "fresh install: no game is installed yet" || status=1
downloads_after_first=$(package_downloads)

damaged=$storage/Hexora.app/Contents/Resources/readme.txt
echo
if [ -f "$damaged" ]; then
  echo "demo: damaging a file of the installed game: ${damaged#"$demo"/}"
  printf 'damaged\n' >> "$damaged"
else
  echo "demo: the installed game has no ${damaged#"$storage"/}" >&2
  status=1
fi
run 2 "repair: a file of the installed game was damaged" || status=1
downloads_after_second=$(package_downloads)
if [ "$downloads_after_second" -gt "$downloads_after_first" ] && [ -f "$damaged" ] &&
    cmp -s "$damaged" "$demo/service/sample/Hexora.app/Contents/Resources/readme.txt"; then
  echo "demo: run 2 found the damaged file, downloaded the game again and replaced it"
else
  echo "demo: run 2 did NOT repair the game" >&2
  status=1
fi

echo
echo "demo: screenshots in $demo/shots:"
ls -1 "$demo/shots" | sed 's/^/    /'
echo "demo: logs in $demo/logs (launcher, game report) and $demo/service/logs (requests, file server)"
echo "demo: telemetry batches in $demo/service/collector ($(find "$demo/service/collector" -name 'batch-*.json' | wc -l) received)"
if [ "$status" = 0 ]; then
  echo "demo: both runs started the game, the second after repairing it"
else
  echo "demo: FAILED: a run did not start the game, or the second did not repair it" >&2
fi
exit "$status"
