#!/usr/bin/env bash
# Counts the instructions sumi executes per byte of the corpus under
# qemu-user, for a processor this machine is not: qemu logs each block of
# code it translates and each time a block runs, and the count is the
# blocks' lengths times their runs.  The count for the first 1 MB of a
# corpus file is taken from the count for its first 2 MB, so that start-up
# and loading cancel out.
#
# It counts the instructions of sumi's own code (with the C library's
# memchr and memcpy), not the kernel's reads and writes, and it says
# nothing of time: how fast a processor runs those instructions, with its
# latencies, widths and caches, is no part of it.
#
#   bench/count_instructions.sh SUMI CORPUS_DIR QEMU [QEMU OPTIONS...]
#
# For example, the NEON level of an ARM64 build, and the SSE2 level of an
# x86-64 build (qemu64 offers nothing beyond SSE2):
#
#   bench/count_instructions.sh build-arm64/sumi /tmp/sumi-corpus \
#       qemu-aarch64 -L /usr/aarch64-linux-gnu
#   bench/count_instructions.sh build/sumi /tmp/sumi-corpus qemu-x86_64 -cpu qemu64
#
# CORPUS_DIR is what bench/make_corpus.sh makes.
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 SUMI CORPUS_DIR QEMU [QEMU OPTIONS...]" >&2
  exit 2
fi
sumi=$1
corpus=$2
shift 2
qemu=("$@")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The first n bytes of a file, cut back to its last whole line.
slice() {
  head -c "$2" "$1" | LC_ALL=C sed '$d' > "$3"
}

# Instructions executed by sumi with the given arguments.
instructions() {
  "${qemu[@]}" -d in_asm,exec,nochain -D "$tmp/log" "$sumi" "$@" > /dev/null
  awk '
    /^IN:/ { inblock = 1; pc = ""; n = 0; next }
    inblock && /^0x[0-9a-f]+:/ {
      if (pc == "") { pc = $1; sub(/^0x0*/, "", pc); sub(/:$/, "", pc) }
      n++
      next
    }
    inblock { if (pc != "") length_of[pc] = n; inblock = 0 }
    /^Trace / {
      split($0, f, "/"); pc = f[2]; sub(/^0+/, "", pc)
      if (!(pc in length_of)) unknown++
      total += length_of[pc]
    }
    END {
      if (unknown) { print "blocks run but never seen translated" > "/dev/stderr"; exit 1 }
      print total
    }' "$tmp/log"
}

per_byte() {
  local name=$1 file=$2
  shift 2
  slice "$corpus/$file" 1000000 "$tmp/small"
  slice "$corpus/$file" 2000000 "$tmp/large"
  local small large bytes
  small=$(instructions "$@" "$tmp/small")
  large=$(instructions "$@" "$tmp/large")
  bytes=$(( $(stat -c %s "$tmp/large") - $(stat -c %s "$tmp/small") ))
  awk -v n="$name" -v i=$((large - small)) -v b="$bytes" \
    'BEGIN { printf "%-18s %6.2f\n", n, i / b }'
}

echo "job                instructions per byte"
per_byte "Shift-JIS -> EUC" corpus.sjis -o euc
per_byte "EUC -> Shift-JIS" corpus.euc
per_byte "Shift-JIS -> JIS" corpus.sjis -o jis83
