#!/usr/bin/env bash
# Whole-process throughput of sumi against glibc iconv, ICU uconv and nkf on
# the manpages-ja corpus (bench/make_corpus.sh), the jobs:
#   Shift-JIS -> EUC, EUC -> Shift-JIS (per-line detection), Shift-JIS -> JIS,
#   Shift-JIS -> UTF-8, EUC -> UTF-8, UTF-8 -> Shift-JIS, UTF-8 -> EUC, and
#   UTF-8 -> UTF-8 (every line checked, and copied), beside cat.
#
#   bench/compare.sh [--check] [CORPUS_DIR]
#
# Every program converts the whole corpus file to /dev/null with the cache
# warm.  After one warm-up run of each, the programs of a job run in turn,
# A B C D A B C D ..., RUNS rounds (default 5), so that load from elsewhere on
# the machine falls on all of them alike; the figures are medians of those
# runs.  Peak memory is the largest resident set /usr/bin/time saw.
#
# --check compares sumi's output with the peers' instead of timing, and says
# how many lines differ.
#
# Environment: CORPUS_DIR (default /tmp/sumi-corpus), SUMI (a built sumi; by
# default build-bench/ is configured and built), RUNS, SVG (the chart written,
# default bench/throughput.svg), RESULTS (the table, default
# CORPUS_DIR/results.tsv).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd -P)
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
corpus=${1:-${CORPUS_DIR:-/tmp/sumi-corpus}}
runs=${RUNS:-5}
svg=${SVG:-$repo/bench/throughput.svg}
results=${RESULTS:-$corpus/results.tsv}

missing=()
for p in time nkf icu-devtools; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

if [ -z "${SUMI:-}" ]; then
  cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release \
    -DSUMI_TESTS=OFF -DSUMI_BENCHMARKS=OFF >/dev/null
  cmake --build "$repo/build-bench" --target sumi -j4 >/dev/null
  SUMI=$repo/build-bench/sumi
fi

if [ ! -s "$corpus/corpus.sjis" ] || [ ! -s "$corpus/corpus.euc" ] ||
   [ ! -s "$corpus/corpus.utf8" ]; then
  "$repo/bench/make_corpus.sh" "$corpus"
fi
sjis=$corpus/corpus.sjis
euc=$corpus/corpus.euc
utf8=$corpus/corpus.utf8

# One job a line: name, input, then the commands (program name first) with
# the input file appended when run.
jobs=(
  "Shift-JIS -> EUC|$sjis|sumi -o euc|uconv -f shift_jis -t euc-jp|iconv -c -f CP932 -t EUC-JP|nkf -S -e"
  "EUC -> Shift-JIS|$euc|sumi|uconv -f euc-jp -t shift_jis|iconv -c -f EUC-JP -t CP932|nkf -E -s"
  "Shift-JIS -> JIS|$sjis|sumi -o jis83|uconv -f shift_jis -t iso-2022-jp|iconv -c -f CP932 -t ISO-2022-JP|nkf -S -j"
  "Shift-JIS -> UTF-8|$sjis|sumi -o utf8|uconv -f shift_jis -t utf-8|iconv -c -f CP932 -t UTF-8|nkf -S -w"
  "EUC -> UTF-8|$euc|sumi -o utf8|uconv -f euc-jp -t utf-8|iconv -c -f EUC-JP -t UTF-8|nkf -E -w"
  "UTF-8 -> Shift-JIS|$utf8|sumi -u|uconv -f utf-8 -t shift_jis|iconv -c -f UTF-8 -t CP932|nkf -W -s"
  "UTF-8 -> EUC|$utf8|sumi -u -o euc|uconv -f utf-8 -t euc-jp|iconv -c -f UTF-8 -t EUC-JP|nkf -W -e"
  "UTF-8 -> UTF-8|$utf8|sumi -o utf8|cat|uconv -f utf-8 -t utf-8|iconv -f UTF-8 -t UTF-8"
)

# Runs one command on a file; sumi is the one built here.
run_cmd() {
  local cmdline=$1 input=$2
  local -a cmd
  read -ra cmd <<< "$cmdline"
  if [ "${cmd[0]}" = sumi ]; then cmd[0]=$SUMI; fi
  "${cmd[@]}" "$input"
}

# How many lines of a differ from the same line of b, and around the first
# differing byte of the first such line, the bytes of each in hex.
show_diff() {
  local label=$1 a=$2 b=$3
  local n first off
  n=$( (LC_ALL=C diff -a "$a" "$b" || true) | LC_ALL=C grep -c '^<' || true)
  printf '%-56s %7d of %d lines differ\n' "$label" "$n" "$(wc -l < "$a")"
  [ "$n" -gt 0 ] || return 0
  first=$( (LC_ALL=C diff -a "$a" "$b" || true) | sed -n '1s/^\([0-9]*\).*/\1/p')
  sed -n "${first}p" "$a" > "$tmp/line.a"
  sed -n "${first}p" "$b" > "$tmp/line.b"
  off=$( (cmp "$tmp/line.a" "$tmp/line.b" 2>/dev/null || true) |
    sed -n 's/.*byte \([0-9]*\).*/\1/p')
  off=$(( ${off:-1} > 9 ? ${off:-1} - 9 : 0 ))
  printf '      line %s, from byte %s: %s\n' "$first" "$off" \
    "$(tail -c +$((off + 1)) "$tmp/line.a" | head -c 20 | od -An -tx1 | tr -s ' \n' ' ')"
  printf '      %*s %s\n' $(( ${#first} + ${#off} + 17 )) "peer:" \
    "$(tail -c +$((off + 1)) "$tmp/line.b" | head -c 20 | od -An -tx1 | tr -s ' \n' ' ')"
}

if [ "$check" = 1 ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  # One copy of the pages is enough: the corpus repeats it.
  one=$((13 * 1000 * 1000))
  head -c "$one" "$sjis" | LC_ALL=C sed '$d' > "$tmp/in.sjis"
  head -c "$one" "$euc" | LC_ALL=C sed '$d' > "$tmp/in.euc"
  # Converts input with sumi's command and each peer's, and compares.  A
  # filter, when not "cat", is applied to sumi's output first.
  check_job() {
    local name=$1 input=$2 sumi_cmd=$3 filter=$4
    shift 4
    echo "$name"
    run_cmd "$sumi_cmd" "$input" | $filter > "$tmp/sumi.out"
    for peer in "$@"; do
      run_cmd "$peer" "$input" > "$tmp/peer.out" 2>/dev/null || true
      show_diff "$sumi_cmd vs $peer" "$tmp/sumi.out" "$tmp/peer.out"
    done
  }
  # sumi shifts back to JIS-Roman (ESC ( J), the peers to ASCII (ESC ( B).
  roman_as_ascii() { LC_ALL=C sed 's/\x1b(J/\x1b(B/g'; }

  # Per-line detection must take no line of the Shift-JIS text for EUC.
  check_job "Shift-JIS -> EUC, judged per line and taken as Shift-JIS" \
    "$tmp/in.sjis" "sumi -o euc" cat "sumi -e -o euc"
  # -x keeps half-width katakana as they are and -m0 turns MIME decoding off,
  # so that nkf converts byte pairs only, as sumi does.
  check_job "Shift-JIS -> EUC" "$tmp/in.sjis" "sumi -e -o euc" cat \
    "nkf -x -m0 -S -e" "iconv -c -f CP932 -t EUC-JP" "uconv -f shift_jis -t euc-jp"
  check_job "EUC -> Shift-JIS" "$tmp/in.euc" "sumi" cat \
    "nkf -x -m0 -E -s" "iconv -c -f EUC-JP -t CP932" "uconv -f euc-jp -t shift_jis"
  check_job "Shift-JIS -> JIS (ESC ( J read as ESC ( B)" "$tmp/in.sjis" \
    "sumi -e -o jis83" roman_as_ascii \
    "nkf -x -m0 -S -j" "iconv -c -f CP932 -t ISO-2022-JP" "uconv -f shift_jis -t iso-2022-jp"
  exit 0
fi

cpu=$(LC_ALL=C lscpu | sed -n 's/^Model name: *//p' | head -1)
family=$(sed -n 's/^cpu family[[:space:]]*: //p' /proc/cpuinfo | head -1)
model=$(sed -n 's/^model[[:space:]]*: //p' /proc/cpuinfo | head -1)
simd=$(grep -m1 -o -w -E 'avx512bw|avx2|sse2' /proc/cpuinfo | sort -u | tr '\n' ' ')
echo "processor: $cpu (family $family model $model; $(nproc) logical CPUs; ${simd% })"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "peers: $(uconv --version | head -1); $(iconv --version | head -1); $(nkf --version | head -1)"
echo "sumi: $SUMI ($("$SUMI" -V </dev/null 2>&1 >/dev/null | head -1))"
echo "medians of $runs alternating runs after a warm-up, output to /dev/null, warm cache"
echo

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'job\tprogram\tcommand\tMB/s\tpeak_KiB\n' > "$results"

# MB/s (10^6 bytes) of the median of the seconds in a file, one a line.
median_mbps() {
  sort -n "$2" | awk -v b="$1" '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.0f", b / 1e6 / m }'
}

# cat shows what reading the file and writing it to /dev/null costs alone.
cat "$sjis" "$euc" > /dev/null
: > "$tmp/times.cat"
for ((r = 0; r < runs; r++)); do
  t0=$EPOCHREALTIME
  cat "$sjis" > /dev/null
  t1=$EPOCHREALTIME
  echo "$t0 $t1" | awk '{ printf "%.6f\n", $2 - $1 }' >> "$tmp/times.cat"
done
echo "cat, for reference: $(median_mbps "$(stat -c %s "$sjis")" "$tmp/times.cat") MB/s"
echo

for job in "${jobs[@]}"; do
  IFS='|' read -r name input cmds <<< "$job"
  IFS='|' read -ra commands <<< "$cmds"
  bytes=$(stat -c %s "$input")
  for c in "${commands[@]}"; do run_cmd "$c" "$input" > /dev/null 2>&1 || true; done
  for ((i = 0; i < ${#commands[@]}; i++)); do : > "$tmp/times.$i"; echo 0 > "$tmp/peak.$i"
    echo 0 > "$tmp/status.$i"; done
  for ((r = 0; r < runs; r++)); do
    for ((i = 0; i < ${#commands[@]}; i++)); do
      read -ra cmd <<< "${commands[$i]}"
      if [ "${cmd[0]}" = sumi ]; then cmd[0]=$SUMI; fi
      t0=$EPOCHREALTIME
      rc=0
      /usr/bin/time -f %M -o "$tmp/mem" "${cmd[@]}" "$input" > /dev/null 2>>"$tmp/stderr" || rc=$?
      t1=$EPOCHREALTIME
      if [ "$rc" -ne 0 ]; then
        # A peer that stops early would look fast: its figure is marked.
        if [ "$i" -eq 0 ]; then
          echo "$0: ${commands[$i]} failed with status $rc" >&2
          cat "$tmp/stderr" >&2
          exit 1
        fi
        echo "$rc" > "$tmp/status.$i"
      fi
      echo "$t0 $t1" | awk '{ printf "%.6f\n", $2 - $1 }' >> "$tmp/times.$i"
      mem=$(tail -1 "$tmp/mem")
      peak=$(cat "$tmp/peak.$i")
      [ "$mem" -gt "$peak" ] && echo "$mem" > "$tmp/peak.$i"
    done
  done
  echo "$name ($bytes bytes)"
  best_peer=0
  for ((i = 0; i < ${#commands[@]}; i++)); do
    mbps=$(median_mbps "$bytes" "$tmp/times.$i")
    peak=$(cat "$tmp/peak.$i")
    prog=${commands[$i]%% *}
    status=$(cat "$tmp/status.$i")
    note=
    [ "$status" -ne 0 ] && note="  (exit status $status: incomplete?)"
    printf '  %-34s %7s MB/s  peak %6.1f MB%s\n' "${commands[$i]}" "$mbps" \
      "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$note"
    printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$prog" "${commands[$i]}" "$mbps" "$peak" >> "$results"
    if [ "$i" -eq 0 ]; then
      sumi_mbps=$mbps
    elif [ "$mbps" -gt "$best_peer" ]; then
      best_peer=$mbps
      best_name=$prog
    fi
  done
  awk -v s="$sumi_mbps" -v p="$best_peer" -v n="$best_name" \
    'BEGIN { printf "  sumi / fastest peer (%s): %.1fx\n\n", n, s / p }'
done
# sumi's memory must not grow with the file: its peak on a tenth of the
# corpus beside its peak on the whole.
head -c $(( $(stat -c %s "$sjis") / 10 )) "$sjis" > "$tmp/tenth.sjis"
for f in "$tmp/tenth.sjis" "$sjis"; do
  /usr/bin/time -f %M -o "$tmp/mem" "$SUMI" -o euc "$f" > /dev/null
  printf 'sumi -o euc peak on %9d bytes: %6.1f MB\n' "$(stat -c %s "$f")" \
    "$(awk -v k="$(tail -1 "$tmp/mem")" 'BEGIN { print k / 1024 }')"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

"$repo/bench/chart.sh" "$results" > "$svg"
echo "table: $results"
echo "chart: $svg"
