#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once, each on a scratch
# copy of its seed corpus (the seeds in the repository are never written).
# Fails when any target reports a finding; prints each target's run count.
#   fuzz/run.sh BUILD_DIR [SECONDS]
set -uo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets="lines getopt match split_words expand_word"

for t in $targets; do
  mkdir -p "$work/$t/corpus" "$work/$t/tmp"
  # TMPDIR keeps the targets' scratch files and trees inside $work.
  TMPDIR="$work/$t/tmp" "$build/fuzz/${t}_fuzz" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/$t/" "$work/$t/corpus" "$here/corpus/$t" \
    >"$work/$t/log" 2>&1 &
  echo $! >"$work/$t/pid"
done

failed=0
for t in $targets; do
  if wait "$(cat "$work/$t/pid")"; then
    runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$work/$t/log" | tail -1)
    echo "fuzz $t: ${runs:-no run count}, no finding"
  else
    failed=1
    echo "fuzz $t: FINDING" >&2
    tail -40 "$work/$t/log" >&2
    for a in "$work/$t"/crash-* "$work/$t"/timeout-* "$work/$t"/leak-* "$work/$t"/oom-*; do
      [ -e "$a" ] || continue
      echo "input $(basename "$a"):" >&2
      od -An -c "$a" | head -20 >&2
    done
  fi
done
exit $failed
