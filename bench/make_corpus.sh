#!/usr/bin/env bash
# Makes the benchmark corpus from the Japanese manual pages of Debian's
# manpages-ja: the pages' UTF-8 text converted to Shift-JIS (CP932) and to EUC,
# each repeated to about SIZE_MB megabytes (default 100) and cut at a line end.
#
#   bench/make_corpus.sh DIR        writes DIR/corpus.sjis, DIR/corpus.euc
#                                   and DIR/corpus.utf8
#
# DIR must lie outside the repository: the corpus is never committed.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$1
size_mb=${SIZE_MB:-100}
pages=/usr/share/man/ja

repo=$(cd "$(dirname "$0")/.." && pwd -P)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd -P)
case "$dir/" in
  "$repo"/*) echo "$0: $dir is inside the repository; choose a directory outside it" >&2
             exit 2 ;;
esac

if ! dpkg -s manpages-ja >/dev/null 2>&1; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y manpages-ja
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Regular files only (the symbolic links repeat pages), in a fixed order so
# that every run makes the same bytes.
find "$pages" -type f -name '*.gz' -print0 | LC_ALL=C sort -z |
  xargs -0 zcat > "$tmp/pages.utf8"

# -c drops the few characters a code lacks; iconv then exits 1, which is
# expected here, so only an empty result counts as failure.  The EUC text is
# made from the Shift-JIS text's characters, and its three-byte characters
# (JIS X 0212, after SS3 0x8F) are dropped: Shift-JIS cannot hold them, uconv
# stops at the first one on its way back to Shift-JIS, and both files should
# hold the same text of JIS X 0208 and ASCII.  In EUC 0x8F is never part of
# another character, so the sed cannot cut one.
iconv -c -f UTF-8 -t CP932 < "$tmp/pages.utf8" > "$tmp/pages.sjis" || true
iconv -f CP932 -t UTF-8 < "$tmp/pages.sjis" |
  { iconv -c -f UTF-8 -t EUC-JP || true; } |
  LC_ALL=C sed 's/\x8f[\xa1-\xfe][\xa1-\xfe]//g' > "$tmp/pages.euc"

# Repeats one copy of the pages until the target size is passed, then cuts the
# result back to the last whole line within it.
repeat_to_size() {
  local src=$1 dst=$2 target=$((size_mb * 1000000))
  local one
  one=$(stat -c %s "$src")
  if [ "$one" -eq 0 ]; then
    echo "$0: no text converted into $(basename "$dst")" >&2
    exit 1
  fi
  : > "$tmp/rep"
  local have=0
  while [ "$have" -lt "$target" ]; do
    cat "$src" >> "$tmp/rep"
    have=$((have + one))
  done
  head -c "$target" "$tmp/rep" | LC_ALL=C sed '$d' > "$dst.tmp"
  mv "$dst.tmp" "$dst"
}

# The UTF-8 text holds the Shift-JIS text's characters, so that every job
# works on the same text.
iconv -f CP932 -t UTF-8 < "$tmp/pages.sjis" > "$tmp/pages.utf8"

repeat_to_size "$tmp/pages.sjis" "$dir/corpus.sjis"
repeat_to_size "$tmp/pages.euc" "$dir/corpus.euc"
repeat_to_size "$tmp/pages.utf8" "$dir/corpus.utf8"

for f in "$dir/corpus.sjis" "$dir/corpus.euc" "$dir/corpus.utf8"; do
  LC_ALL=C awk -v name="$f" '
    { lines++; bytes += length($0) + 1; hi += gsub(/[\200-\377]/, "") }
    END { printf "%s: %d bytes, %d lines, %.0f bytes a line, %.0f%% non-ASCII bytes\n",
                 name, bytes, lines, bytes / lines, 100 * hi / bytes }' "$f"
done
