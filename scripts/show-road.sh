#!/usr/bin/env bash
# Tells the road of one launcher run from its trace: the standard error of a
# launcher started with HEXORA_SHELL_TRACE=1 (builds with endpoint overrides).
# The run is told in two passes, the launcher pass (the launcher checks
# itself) and the game pass (it checks, installs or repairs the game and
# starts it), each with the texts the window showed, once each and with their
# line breaks as lines, and the telemetry records of that pass.
#
#   show-road.sh <trace file>                  the road
#   show-road.sh --texts <pass> <trace file>   the window texts of the pass
#                                              ("launcher" or "game"), one a line
set -euo pipefail

# The road of a run as the launcher's trace tells it, one line each:
# "<pass>|window|<text>" for a text the window showed (the animation's dots
# dropped, repeats merged, each line break starting a new line
# "<pass>|more|<line>") and "<pass>|record|<step>  <event>  <state>" for a
# telemetry record. The pass is "launcher" until the launcher turns to the
# game: a record of a game step (GCheckProcess, GLoadVersion, ...), its
# update-info request for the game's platform, or the game's "Check Status"
# after the launcher's own "Check for updates"; then "game".
road_of() {
  awk '
    function member(line, name) {
      if (!match(line, "\"" name "\":\"[^\"]*\"")) return ""
      return substr(line, RSTART + length(name) + 4, RLENGTH - length(name) - 5)
    }
    BEGIN { pass = "launcher"; asked = 0; last = "" }
    /^POST .*"platform":33/ { pass = "game" }
    /ViewController\.setMessage: / {
      text = $0
      sub(/.*ViewController\.setMessage: /, "", text)
      if (text ~ /[. ][. ][. ]$/) text = substr(text, 1, length(text) - 3)
      gsub(/\\r/, "", text)
      gsub(/\\n/, "\n", text)
      gsub(/\n+/, "\n", text)
      if (text == "") next
      if (pass == "launcher" && asked && text ~ /^Check Status/) pass = "game"
      if (text ~ /^Check for updates/) asked = 1
      if (pass "|" text == last) next
      last = pass "|" text
      count = split(text, lines, "\n")
      print pass "|window|" lines[1]
      for (i = 2; i <= count; i++) print pass "|more|" lines[i]
    }
    /Rum\.LogData\.append: / {
      step = member($0, "MinorType")
      if (step ~ /^G(CheckProcess|LoadVersion|P22|Patch|Start|HandleOpenUrls)/) pass = "game"
      print pass "|record|" step "  " member($0, "Event") "  " member($0, "EventState")
    }
  ' "$1"
}

# The road of a run, pass by pass: the window's texts, then the records.
print_road() {
  local log=$1 pass
  for pass in launcher game; do
    road_of "$log" | grep -q "^$pass|" || continue
    case $pass in
      launcher) echo "  launcher pass: the launcher checks itself" ;;
      game) echo "  game pass: the launcher checks the game, installs or repairs it, and starts it" ;;
    esac
    echo "    the window showed:"
    road_of "$log" | awk -F'|' -v pass="$pass" '
      $1 == pass && $2 == "window" { print "      " $3 }
      $1 == pass && $2 == "more" { print "        " $3 }'
    echo "    telemetry records (step, event, state):"
    road_of "$log" | awk -F'|' -v pass="$pass" '$1 == pass && $2 == "record" { print "      " $3 }'
  done
}

usage() {
  echo "usage: $0 <trace file> | --texts <launcher|game> <trace file>" >&2
  exit 2
}

if [ "${1:-}" = "--texts" ]; then
  [ $# -eq 3 ] && { [ "$2" = launcher ] || [ "$2" = game ]; } || usage
  road_of "$3" | sed -n "s/^$2|window|//p"
elif [ $# -eq 1 ]; then
  print_road "$1"
else
  usage
fi
