#include "expand/match.h"

#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "expand/xargs.h"
#include "platform/platform.h"

namespace sumi {

namespace {

using uchar = unsigned char;

inline unsigned fold(unsigned c) {
  return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
}

inline bool end_or_dot(const uchar* n) { return *n == 0 || *n == '.'; }

inline unsigned take(const uchar** s) {
  unsigned value;
  *s += read_char(*s, file_names.chars, &value);
  return value;
}

// Every non-zero result of a star is returned straight to the top, so a
// star that is tried again at a name position it has already tried can
// only give 0 again.  Remembering those pairs keeps patterns with many
// stars from taking time exponential in their number.
struct star_memo {
  const uchar* name;
  size_t width;  // name positions, NUL included
  uchar* seen;   // one bit per (star, position)
};

bool seen_before(star_memo* memo, unsigned star, const uchar* n) {
  size_t bit = star * memo->width + static_cast<size_t>(n - memo->name);
  uchar mask = static_cast<uchar>(1u << (bit & 7));
  bool seen = memo->seen[bit >> 3] & mask;
  memo->seen[bit >> 3] |= mask;
  return seen;
}

// A set in brackets; *n and *p advance past it on a match.
int match_set(const uchar** n, const uchar** p) {
  if (end_or_dot(*n)) return 0;
  const uchar* q = *p + 1;
  bool negated = *q == '^';
  if (negated) ++q;
  unsigned x = fold(take(n));
  bool in_set = false;
  // The first member is read before "]" is looked for, so "[]" and "[^]"
  // open a set whose first member is "]".
  do {
    if (*q == 0 || *q == '.') return -1;
    unsigned lo = take(&q), hi = lo;
    if (*q == '-' && q[1] != ']') {
      ++q;
      if (*q == 0 || *q == '.') return -1;
      hi = take(&q);
    }
    if (fold(lo) <= x && x <= fold(hi)) in_set = true;
  } while (*q != ']');
  if (negated == in_set) return 0;
  *p = q + 1;
  return 1;
}

// A group of alternatives after BRACE_MARK: the longest alternative that
// matches here wins, the first on equal lengths, and no other is tried
// when the rest of the pattern then fails.
int match_group(const uchar** n, const uchar** p) {
  if (end_or_dot(*n)) return 0;
  const uchar* start = *n;
  const uchar* best = start;
  const uchar* q = *p + 1;
  for (;;) {
    const uchar* pos = start;
    bool equal = true;
    do {
      if (*q == 0 || *q == '.') return -1;
      unsigned want = fold(take(&q));
      // At the name's end take() gives 0, which no pattern character is.
      if (fold(take(&pos)) != want) equal = false;
    } while (*q != ',' && *q != '}');
    if (equal && pos > best) best = pos;
    if (*q == ',') ++q;
    if (*q == '}') break;
  }
  if (best == start) return 0;
  *n = best;
  *p = q + 1;
  return 1;
}

int match_at(const uchar* n, const uchar* p, unsigned star, star_memo* memo) {
  for (;;) {
    int r;
    switch (*p) {
      case 0:
        return *n == 0;
      case '*': {
        // A run of stars matches what one star matches.
        while (*p == '*') ++p;
        for (;;) {
          // The earlier try went on from here to the end and found 0.
          if (seen_before(memo, star, n)) return 0;
          r = match_at(n, p, star + 1, memo);
          if (r != 0) return r;
          if (end_or_dot(n)) return 0;
          take(&n);
        }
      }
      case '.':
        if (!end_or_dot(n)) return 0;
        if (*n == '.') ++n;
        ++p;
        break;
      case '?':
        if (end_or_dot(n)) return 0;
        take(&n);
        ++p;
        break;
      case '[':
        r = match_set(&n, &p);
        if (r <= 0) return r;
        break;
      case BRACE_MARK:
        r = match_group(&n, &p);
        if (r <= 0) return r;
        break;
      default:
        if (fold(take(&p)) != fold(take(&n))) return 0;
        break;
    }
  }
}

}  // namespace

int match_name(const char* name, const char* pattern) {
  const uchar* n = reinterpret_cast<const uchar*>(name);
  const uchar* p = reinterpret_cast<const uchar*>(pattern);
  size_t stars = 0;
  for (const uchar* q = p; *q; ++q)
    if (*q == '*' && q[1] != '*') ++stars;
  star_memo memo = {n, strlen(name) + 1, nullptr};
  uchar local[512];
  size_t bytes = (stars * memo.width + 7) / 8;
  memo.seen = bytes <= sizeof local ? local
                                    : static_cast<uchar*>(xargs_alloc(bytes));
  memset(memo.seen, 0, bytes);
  int r = match_at(n, p, 0, &memo);
  if (memo.seen != local) free(memo.seen);
  return r;
}

}  // namespace sumi
