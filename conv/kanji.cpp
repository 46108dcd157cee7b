#include "conv/kanji.h"

#include <cstring>

#include "common/bytes.h"
#include "conv/utf8.h"

namespace sumi {

size_t lost_chars = 0;
int read_utf8 = 0;

namespace {

// The shift state of 7-bit JIS input: ASCII, JIS X 0208 kanji, or JIS X
// 0201 half-width katakana (ESC ( I), whose bytes 0x21-0x5F stand for
// 0xA1-0xDF.
enum shift_state { SHIFT_ASCII, SHIFT_KANJI, SHIFT_KANA };

// Length of the input shift sequence at p (0 if none starts there), with
// the state it selects in *state.  Kanji: ESC $ @, ESC $ B, ESC K; ASCII:
// ESC ( H, ESC ( J, ESC ( B, ESC H; katakana: ESC ( I.
size_t shift_sequence(const unsigned char* p, size_t avail,
                      shift_state* state) {
  if (avail < 2 || p[0] != ESC) return 0;
  switch (p[1]) {
    case 'K': *state = SHIFT_KANJI; return 2;
    case 'H': *state = SHIFT_ASCII; return 2;
    case '$':
      if (avail >= 3 && (p[2] == '@' || p[2] == 'B')) {
        *state = SHIFT_KANJI;
        return 3;
      }
      return 0;
    case '(':
      if (avail >= 3 && (p[2] == 'H' || p[2] == 'J' || p[2] == 'B')) {
        *state = SHIFT_ASCII;
        return 3;
      }
      if (avail >= 3 && p[2] == 'I') {
        *state = SHIFT_KANA;
        return 3;
      }
      return 0;
  }
  return 0;
}

}  // namespace

// A line is EUC when more of its pairs look like common EUC kanji (first
// byte 0xA1-0xCF) than like common Shift-JIS kanji (lead 0x81-0x97); a tie
// means Shift-JIS, so pure ASCII lines pass unchanged.  Each pair is taken
// by the first rule that fits it, so a pair is never counted twice.
size_t count_codes(const unsigned char* p, size_t n, bool last,
                   line_state* st) {
  size_t i = 0;
  while (i < n && (last || n - i >= PIECE_LOOKAHEAD)) {
    unsigned char c = p[i];
    unsigned char d = i + 1 < n ? p[i + 1] : 0;
    if (in_range(c, SJIS_COUNTED) && is_sjis_trail(d)) {
      ++st->sjis;
      i += 2;
    } else if (in_range(c, EUC_COUNTED) && is_euc_byte(d)) {
      ++st->euc;
      i += 2;
    } else if ((is_sjis_lead(c) && is_sjis_trail(d)) ||
               (is_euc_byte(c) && is_euc_byte(d))) {
      i += 2;
    } else {
      shift_state state;
      size_t k = shift_sequence(p + i, n - i, &state);
      i += k ? k : 1;
    }
  }
  return i;
}

namespace {

struct shift_pair {
  const char* in;
  const char* out;
};

// Kanji-in and kanji-out of each output code, indexed by out_code.
const shift_pair shifts[] = {
    {"", ""},
    {"", ""},
    {"\x1B$B", "\x1B(J"},
    {"\x1B$@", "\x1B(H"},
    {"\x1BK", "\x1BH"},
    {"", ""},
};

}  // namespace

// The arithmetic maps the 94 x 94 JIS rows in pairs onto one Shift-JIS lead
// byte each: an odd row takes trail bytes 0x40-0x9E (skipping 0x7F), the
// even row after it 0x9F-0xFC.  Leads run 0x81-0x9F, then jump to
// 0xE0-0xEF past the half-width katakana.  Worked example: JIS 0x21 0x21
// (row 1, odd) -> lo = 0x21 + 0x1F = 0x40, lead = (0x21 + 1) / 2 + 0x70 =
// 0x81, so Shift-JIS 0x81 0x40; and back: 0x40 < 0x9F, so trail 0x40 - 0x1F
// = 0x21 and row 0x81 * 2 - 0xE1 = 0x21.
byte_pair jis_to_sjis(unsigned c1, unsigned c2) {
  unsigned hi = c1 & 0x7F, lo = c2 & 0x7F;
  unsigned r;
  if (hi % 2 == 0) {
    lo += 0x7E;
    r = hi / 2;
  } else {
    lo += 0x1F;
    if (lo >= 0x7F) ++lo;
    r = (hi + 1) / 2;
  }
  r += 0x70;
  if (r >= 0xA0) r += 0x40;
  return {static_cast<unsigned char>(r), static_cast<unsigned char>(lo)};
}

byte_pair sjis_to_jis(unsigned s1, unsigned s2) {
  unsigned a = s1, b = s2;
  if (a >= 0xE0) a -= 0x40;
  if (b >= 0x9F) {
    b -= 0x7E;
    a = (a - 0x70) * 2;
  } else {
    if (b >= 0x80) --b;
    b -= 0x1F;
    a = a * 2 - 0xE1;
  }
  return {static_cast<unsigned char>(a), static_cast<unsigned char>(b)};
}

namespace {

// An EUC or JIS pair is one character, also where the table has nothing
// for its Shift-JIS form: the UTF-8 writer would give back that form's
// second byte where it is ASCII, as the arithmetic makes it in the odd
// rows, though the input held no such byte.  Such a form gets a second
// byte that no lead takes as a trail and that is not ASCII, so that both
// bytes are one U+FFFD, as the block converter's writer makes them (it
// asks the input what the second byte was).  Not where a lead before it
// takes its first byte (a stray byte of the line): then the writer never
// sees the pair, and writes its second byte as it is, as that writer does.
// Only UTF-8 is written from the table.
const unsigned char NO_TRAIL = 0xFD;

byte_pair one_character(byte_pair s, bool lead_open) {
  if (out_code == OUT_UTF8 && !lead_open && s.second < 0x80 &&
      !sjis_to_unicode(s.first, s.second))
    s.second = NO_TRAIL;
  return s;
}

}  // namespace

// In a line taken as EUC, two forms come before the ordinary pairs: 0x8E
// and a byte 0xA1-0xDF is a half-width katakana, the byte itself in
// Shift-JIS; 0x8F and two EUC bytes is a JIS X 0212 kanji, which Shift-JIS
// cannot hold, so it becomes one GETA MARK.
size_t normalise_piece(const unsigned char* line, size_t len, bool last,
                       bool sjis, line_state* st, unsigned char* out,
                       size_t* out_len) {
  shift_state state = static_cast<shift_state>(st->shift);
  bool lead_open = st->lead_open;
  unsigned char* o = out;
  size_t i = 0;
  while (i < len && (last || len - i >= PIECE_LOOKAHEAD)) {
    unsigned char* from = o;
    unsigned char c = line[i];
    unsigned char d = i + 1 < len ? line[i + 1] : 0;
    size_t k;
    if (sjis && is_sjis_lead(c) && is_sjis_trail(d)) {
      o[0] = c;
      o[1] = d;
      o += 2;
      i += 2;
      state = SHIFT_ASCII;
    } else if (!sjis && c == EUC_SS3 && is_euc_byte(d) && i + 2 < len &&
               is_euc_byte(line[i + 2])) {
      o[0] = GETA_SJIS.first;
      o[1] = GETA_SJIS.second;
      o += 2;
      i += 3;
      ++lost_chars;
      state = SHIFT_ASCII;
    } else if (!sjis && c == EUC_SS2 && is_kana_byte(d)) {
      *o++ = d;
      i += 2;
      state = SHIFT_ASCII;
    } else if (!sjis && is_euc_byte(c) && is_euc_byte(d)) {
      byte_pair s = one_character(jis_to_sjis(c, d), lead_open);
      o[0] = s.first;
      o[1] = s.second;
      o += 2;
      i += 2;
      state = SHIFT_ASCII;
    } else if ((k = shift_sequence(line + i, len - i, &state)) != 0) {
      i += k;
    } else if (state == SHIFT_KANJI && is_jis_byte(c) && is_jis_byte(d)) {
      byte_pair s = one_character(jis_to_sjis(c, d), lead_open);
      o[0] = s.first;
      o[1] = s.second;
      o += 2;
      i += 2;
    } else if (state == SHIFT_KANA && c >= 0x21 && c <= 0x5F) {
      *o++ = static_cast<unsigned char>(c + 0x80);
      ++i;
    } else {
      *o++ = c;
      ++i;
    }
    // A lead byte where a character of the UTF-8 writer begins is open:
    // the writer takes the byte after it into the pair, or leaves that
    // byte on its own as ASCII, which is no lead; either way that byte
    // leaves nothing open.
    for (; from < o; ++from) lead_open = !lead_open && is_sjis_lead(*from);
  }
  st->shift = state;
  st->lead_open = lead_open;
  *out_len = static_cast<size_t>(o - out);
  return i;
}

size_t normalise_line(const unsigned char* line, size_t len,
                      unsigned char* out, int force_sjis) {
  line_state st = {};
  bool sjis = force_sjis || judged_sjis(line, len, &st);
  size_t n;
  normalise_piece(line, len, true, sjis, &st, out, &n);
  return n;
}

bool judged_sjis(const unsigned char* line, size_t len, line_state* st) {
  count_codes(line, len, true, st);
  return st->sjis >= st->euc;
}

int write_line(const unsigned char* buf, size_t len, out_stream* out) {
  if (out_code == OUT_UTF8) return write_utf8_line(buf, len, out);
  line_state st = {};
  return write_piece(buf, len, true, &st, out) < 0 ? -1 : 0;
}

bool read_as_utf8(const unsigned char* line, size_t len, int force_sjis) {
  return read_utf8 && !force_sjis && utf8_line_valid(line, len);
}

int convert_line(const unsigned char* line, size_t len, unsigned char* scratch,
                 out_stream* out, int force_sjis) {
  size_t m;
  if (read_as_utf8(line, len, force_sjis)) {
    if (out_code == OUT_UTF8) return copy_out(line, len, out);
    m = normalise_utf8_line(line, len, scratch);
  } else {
    m = normalise_line(line, len, scratch, force_sjis);
  }
  return write_line(scratch, m, out);
}

namespace {

// Where the UTF-8 writer would stop in a piece that is not the line's
// last: before a lead byte whose second byte is still to come.  A lead
// takes any byte outside ASCII with it, and an ASCII byte after it is read
// again on its own.
size_t utf8_piece_end(const unsigned char* buf, size_t len) {
  size_t i = 0;
  while (i < len) {
    if (!is_sjis_lead(buf[i])) {
      ++i;
    } else if (i + 1 == len) {
      return i;
    } else {
      i += buf[i + 1] < 0x80 ? 1 : 2;
    }
  }
  return len;
}

}  // namespace

int copy_out(const unsigned char* buf, size_t len, out_stream* out) {
  if (len == 0) return 0;
  return out_write(out, buf, len);
}

long write_piece(const unsigned char* buf, size_t len, bool last,
                 line_state* st, out_stream* out) {
  if (out_code == OUT_SJIS)
    return copy_out(buf, len, out) < 0 ? -1 : static_cast<long>(len);
  if (out_code == OUT_UTF8) {
    size_t n = last ? len : utf8_piece_end(buf, len);
    return write_utf8_line(buf, n, out) < 0 ? -1 : static_cast<long>(n);
  }
  const shift_pair& sp = shifts[out_code];
  const bool shifting = out_code >= OUT_JIS83;
  const size_t in_len = strlen(sp.in), out_len = strlen(sp.out);
  bool kanji = st->kanji_out;
  // Room for the most one step writes: a shift sequence and two bytes.
  const size_t step_max = 5;
  unsigned char* o = out->buf + out->len;
  unsigned char* end = out->buf + out->cap;
  size_t i = 0;
  // A lead byte at the end of a piece waits for its trail; any other byte
  // goes out at once, so that no output lags behind the bytes it came from
  // (in place, it is compared with them).
  while (i < len && (last || i + 1 < len || !is_sjis_lead(buf[i]))) {
    if (static_cast<size_t>(end - o) < step_max) {
      out->len = static_cast<size_t>(o - out->buf);
      if (out_flush(out) < 0) return -1;
      o = out->buf;
      end = out->buf + out->cap;
    }
    unsigned char c = buf[i];
    unsigned char d = i + 1 < len ? buf[i + 1] : 0;
    if (is_sjis_lead(c) && is_sjis_trail(d)) {
      if (shifting && !kanji) {
        memcpy(o, sp.in, in_len);
        o += in_len;
        kanji = true;
      }
      byte_pair j;
      if (c >= SJIS_NO_JIS) {
        j = GETA_JIS;
        ++lost_chars;
      } else {
        j = sjis_to_jis(c, d);
      }
      if (out_code == OUT_EUC) {
        j.first = static_cast<unsigned char>(j.first + 0x80);
        j.second = static_cast<unsigned char>(j.second + 0x80);
      }
      o[0] = j.first;
      o[1] = j.second;
      o += 2;
      i += 2;
    } else {
      if (kanji) {
        memcpy(o, sp.out, out_len);
        o += out_len;
        kanji = false;
      }
      if (out_code == OUT_EUC && is_kana_byte(c)) *o++ = EUC_SS2;
      *o++ = c;
      ++i;
    }
  }
  out->len = static_cast<size_t>(o - out->buf);
  st->kanji_out = kanji;
  return static_cast<long>(i);
}

}  // namespace sumi
