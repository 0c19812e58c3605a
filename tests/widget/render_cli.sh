#!/usr/bin/env bash
# tarnovell-widget --render from the command line: the snapshot file of the data home, the
# exit statuses, and the dump of what it drew.
set -euo pipefail
bin=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/K3PZ8Q1R6W.io.tarnovell.wallet"
printf '{"at":%s,"lang":"de","unit":"sats","theme":"light","jars":[{"id":"1","name":"Urlaub","progress":0.29,"balance":290000,"goal":1000000},{"id":"2","name":"Auto","progress":0.5}]}' \
  "$(date +%s)" >"$home/K3PZ8Q1R6W.io.tarnovell.wallet/widget.json"
export XDG_DATA_HOME=$home ASAN_OPTIONS=detect_leaks=0

out=$("$bin" --render goal medium snapshot "$home/goal.png" --jar 2 --dump)
grep -q '"Auto"' <<<"$out"
grep -q '"50"' <<<"$out"
test -s "$home/goal.png"
out=$("$bin" --render jars medium dark "$home/jars.png" --dump)
grep -q '"29 %" mono-regular 11 ink' <<<"$out"
rm "$home/K3PZ8Q1R6W.io.tarnovell.wallet/widget.json"
out=$(LANG=en_US.UTF-8 "$bin" --render goal small dark "$home/off.png" --dump)
grep -q '"Your jars at a glance."' <<<"$out"
out=$(LANG=de_DE.UTF-8 "$bin" --render jars large light "$home/preview.png" --preview --dump)
grep -q '"Notgroschen"' <<<"$out"

status=0; "$bin" --render goal large dark "$home/x.png" 2>/dev/null || status=$?
test "$status" = 2
status=0; "$bin" --render jars medium sepia "$home/x.png" 2>/dev/null || status=$?
test "$status" = 2
status=0; "$bin" --render jars medium dark "$home/no/such/dir/x.png" 2>/dev/null || status=$?
test "$status" = 1
echo "1 passed, 0 failed"
