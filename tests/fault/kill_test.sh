#!/usr/bin/env bash
# Kills the store's writers with SIGKILL at random moments and checks, after
# each kill, what a restart finds (see kill_driver.cpp).
#   kill_test.sh KILL_DRIVER [ROUNDS]     ROUNDS: 30 by default (KILL_ROUNDS too)
set -uo pipefail
driver=$1
rounds=${2:-${KILL_ROUNDS:-30}}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$driver" init "$dir" || { echo "kill test: demo store not written"; exit 1; }
kills=0 pending=0 failures=0
for ((i = 1; i <= rounds; i++)); do
  "$driver" run "$dir" &
  pid=$!
  # Somewhere between a few milliseconds and half a second of writing.
  sleep "0.$(printf '%03d' $((RANDOM % 500 + 5)))"
  kill -KILL "$pid" 2>/dev/null && kills=$((kills + 1))
  wait "$pid" 2>/dev/null
  out=$("$driver" check "$dir")
  rc=$?
  p=$(sed -n 's/^pending=//p' <<<"$out")
  pending=$((pending + ${p:-0}))
  if [ $rc -ne 0 ]; then
    failures=$((failures + 1))
    echo "round $i: invariants broken"
    echo "$out"
  fi
done
reported=$(wc -l <"$dir/done.log")
echo "kills: $kills, journals left pending: $pending, changes reported done: $reported, failures: $failures"
echo "kill: $((rounds - failures)) passed, $failures failed"
[ $failures -eq 0 ]
