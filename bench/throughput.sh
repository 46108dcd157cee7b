#!/usr/bin/env bash
# sumi's whole-process throughput against the physical limit: each job as a
# ratio to the plain copy that moves the same bytes to the same place.
#
#   bench/throughput.sh [CORPUS_DIR]
#
# Three kinds of output, each with its own baseline, and input from a pipe:
#   /dev/null     sumi ... corpus > /dev/null        against  cat corpus > /dev/null
#   pipe          sumi ... corpus | cat > /dev/null  against  cat corpus | cat > /dev/null
#   file          sumi ... corpus > file             against  dd bs=256k if=corpus of=file
#   from          cat corpus | sumi ... > /dev/null  against  cat corpus | cat > /dev/null
# (cat's own copy into a file is a single copy inside the kernel, which no
# filter can match, hence dd.)  The jobs: Shift-JIS -> EUC, EUC -> Shift-JIS,
# Shift-JIS -> Shift-JIS and Shift-JIS -> JIS.
#
# The machine may be busy with other work, so every figure comes from one
# run in which the commands of an output kind take turns, A B C ... A B C
# ..., RUNS rounds (default 11) after a warm-up; each is the median time of
# the baseline divided by the median time of the job, so 1.00 is as fast as
# the baseline.  Peak memory (the largest resident set) is taken on 10 MB
# and on 1 GB of input.
#
# Environment: CORPUS_DIR (default /tmp/sumi-corpus), SUMI (a built sumi; by
# default build-bench/ is configured and built), BASE (another sumi, e.g. an
# older build, timed in the same rounds beside SUMI), RUNS, KINDS (any of
# null pipe file from, default all four), FILE_DIR (where the file output goes,
# default a temporary directory).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd -P)
corpus=${1:-${CORPUS_DIR:-/tmp/sumi-corpus}}
runs=${RUNS:-11}
kinds=${KINDS:-null pipe file from}

if [ -z "${SUMI:-}" ]; then
  cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release \
    -DSUMI_TESTS=OFF -DSUMI_BENCHMARKS=OFF >/dev/null
  cmake --build "$repo/build-bench" --target sumi -j4 >/dev/null
  SUMI=$repo/build-bench/sumi
fi
if [ ! -s "$corpus/corpus.sjis" ] || [ ! -s "$corpus/corpus.euc" ]; then
  "$repo/bench/make_corpus.sh" "$corpus"
fi
sjis=$corpus/corpus.sjis
euc=$corpus/corpus.euc

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
file_dir=${FILE_DIR:-$tmp}
out=$file_dir/sumi-throughput.out

# One job a line: its name, then the options and the input.
jobs=(
  "Shift-JIS -> EUC|-o euc|$sjis"
  "EUC -> Shift-JIS||$euc"
  "Shift-JIS -> Shift-JIS||$sjis"
  "Shift-JIS -> JIS|-o jis83|$sjis"
)
programs=(sumi)
[ -n "${BASE:-}" ] && programs+=(base)

# The command of a job for an output kind, as shell text; $1 the program
# (cat, dd or a sumi), $2 its options, $3 the input.
command_for() {
  local prog=$1 opts=$2 input=$3 kind=$4
  case "$prog:$kind" in
    cat:null) echo "cat '$input' > /dev/null" ;;
    cat:pipe | cat:from) echo "cat '$input' | cat > /dev/null" ;;
    dd:file) echo "dd if='$input' of='$out' bs=256k status=none" ;;
    *:null) echo "'$prog' $opts '$input' > /dev/null" ;;
    *:pipe) echo "'$prog' $opts '$input' | cat > /dev/null" ;;
    *:file) echo "'$prog' $opts '$input' > '$out'" ;;
    *:from) echo "cat '$input' | '$prog' $opts > /dev/null" ;;
  esac
}

# Median of the seconds in a file, one a line.
median() {
  sort -n "$1" | awk '{ t[NR] = $1 } END {
    printf "%.6f", (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

echo "processor: $(LC_ALL=C lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) logical CPUs"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "sumi: $SUMI${BASE:+; base: $BASE}"
echo "ratios of median times to the baseline's, $runs alternating rounds after a warm-up, warm cache"
cat "$sjis" "$euc" > /dev/null

for kind in $kinds; do
  case $kind in
    null) baseline=cat; label="into /dev/null, against cat" ;;
    pipe) baseline=cat; label="into a pipe read by cat, against cat | cat" ;;
    file) baseline=dd; label="into a file ($file_dir), against dd bs=256k" ;;
    from) baseline=cat; label="from a pipe written by cat, into /dev/null, against cat | cat" ;;
    *) echo "$0: unknown output kind $kind" >&2; exit 2 ;;
  esac
  names=(baseline)
  cmds=("$(command_for $baseline "" "$sjis" "$kind")")
  for job in "${jobs[@]}"; do
    IFS='|' read -r name opts input <<< "$job"
    for prog in "${programs[@]}"; do
      bin=$SUMI
      [ "$prog" = base ] && bin=$BASE
      names+=("$prog|$name")
      cmds+=("$(command_for "$bin" "$opts" "$input" "$kind")")
    done
  done
  for ((i = 0; i < ${#cmds[@]}; i++)); do
    : > "$tmp/times.$i"
    eval "${cmds[$i]}" 2>/dev/null || true
  done
  for ((r = 0; r < runs; r++)); do
    for ((i = 0; i < ${#cmds[@]}; i++)); do
      rm -f "$out"
      t0=$EPOCHREALTIME
      eval "${cmds[$i]}" 2>/dev/null || true
      t1=$EPOCHREALTIME
      echo "$t0 $t1" | awk '{ printf "%.6f\n", $2 - $1 }' >> "$tmp/times.$i"
    done
  done
  rm -f "$out"
  base_t=$(median "$tmp/times.0")
  echo
  echo "$label ($(awk -v t="$base_t" -v b="$(stat -c %s "$sjis")" \
    'BEGIN { printf "%.0f MB/s", b / 1e6 / t }'))"
  printf '  %-26s' job; printf ' %8s' "${programs[@]}"; echo
  for job in "${jobs[@]}"; do
    IFS='|' read -r name _ _ <<< "$job"
    line=$(printf '  %-26s' "$name")
    for ((i = 1; i < ${#cmds[@]}; i++)); do
      [ "${names[$i]#*|}" = "$name" ] || continue
      t=$(median "$tmp/times.$i")
      line+=$(awk -v b="$base_t" -v t="$t" 'BEGIN { printf " %7.2fx", b / t }')
    done
    echo "$line"
  done
done

# The peak resident set must not grow with the input: 10 MB of the corpus
# from a file beside 1 GB of it from a pipe.
echo
head -c $((10 * 1000 * 1000)) "$sjis" > "$tmp/ten.sjis"
for prog in "${programs[@]}"; do
  bin=$SUMI
  [ "$prog" = base ] && bin=$BASE
  /usr/bin/time -f %M -o "$tmp/mem" "$bin" -o euc "$tmp/ten.sjis" > /dev/null
  small=$(tail -1 "$tmp/mem")
  for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$sjis"; done |
    /usr/bin/time -f %M -o "$tmp/mem" "$bin" -o euc > /dev/null
  large=$(tail -1 "$tmp/mem")
  awk -v p="$prog" -v s="$small" -v l="$large" \
    'BEGIN { printf "%s -o euc peak: %.1f MB on 10 MB, %.1f MB on 1 GB\n", p, s / 1024, l / 1024 }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
