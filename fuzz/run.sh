#!/usr/bin/env bash
# Runs every fuzz target the build made (fuzz/CMakeLists.txt lists them) for
# a bounded time, all at once, each on a scratch copy of its seed corpus in
# fuzz/corpus/ (the seeds in the repository are never written).  Prints each
# target's run count and the lines it writes for the log ("NAME_fuzz: ...").
# Fails when any target reports a finding; the input that caused it is kept
# under BUILD_DIR/fuzz/findings/, and its path is printed, so that it can be
# replayed with BUILD_DIR/fuzz/NAME_fuzz FILE.
#   fuzz/run.sh BUILD_DIR [SECONDS]
set -uo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One directory per run, so that a later run never covers an earlier finding.
findings=$(cd "$build" && pwd)/fuzz/findings/$(date +%Y%m%d-%H%M%S)-$$

targets=()
for exe in "$build"/fuzz/*_fuzz; do
  [ -f "$exe" ] && [ -x "$exe" ] && targets+=("$(basename "$exe" _fuzz)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in $build/fuzz (configure with -DSUMI_FUZZ=ON)" >&2
  exit 1
fi

for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/tmp" "$findings/$t"
  seeds=()
  [ -d "$here/corpus/$t" ] && seeds=("$here/corpus/$t")
  # TMPDIR keeps the targets' scratch files and trees inside $work.
  TMPDIR="$work/$t/tmp" "$build/fuzz/${t}_fuzz" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$t/" "$work/$t/corpus" "${seeds[@]}" \
    >"$work/$t/log" 2>&1 &
  echo $! >"$work/$t/pid"
done

failed=0
for t in "${targets[@]}"; do
  if wait "$(cat "$work/$t/pid")"; then
    grep "^${t}_fuzz: " "$work/$t/log" | awk '!seen[$0]++'
    runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$work/$t/log" | tail -1)
    echo "fuzz $t: ${runs:-no run count}, no finding"
  else
    failed=1
    echo "fuzz $t: FINDING" >&2
    tail -40 "$work/$t/log" >&2
    for a in "$findings/$t"/*; do
      [ -e "$a" ] || continue
      echo "input kept in $a; replay: $build/fuzz/${t}_fuzz $a" >&2
      od -An -c "$a" | head -20 >&2
    done
  fi
  rmdir "$findings/$t" 2>/dev/null
done
rmdir "$findings" "$(dirname "$findings")" 2>/dev/null
exit $failed
