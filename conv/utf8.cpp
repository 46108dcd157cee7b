#include "conv/utf8.h"

#include <cstring>

#include "common/bytes.h"
#include "conv/kanji.h"

namespace sumi {

namespace {

// Whether the eight bytes at p are all ASCII, so that long runs of it are
// passed over a word at a time.
inline bool ascii8(const unsigned char* p) {
  unsigned long long w;
  memcpy(&w, p, sizeof w);
  return (w & 0x8080808080808080ull) == 0;
}

// Every row of the writers' tables has a column for each byte.
const size_t FORM_COLUMNS = 256;

// The UTF-8 of cp, a character outside ASCII, or U+FFFD for 0; its length
// less one.
utf8_form utf8_form_of(unsigned cp) {
  utf8_form f = {{0, 0, 0}, 0};
  if (!cp) {
    cp = REPLACEMENT_CHARACTER;
    f.len = FORM_LOST;
  }
  f.len |= static_cast<unsigned char>(put_utf8(cp, f.bytes) - f.bytes - 1);
  return f;
}

utf8_form* make_sjis_utf8_forms() {
  static utf8_form forms[(EUC_ROWS_FROM + EUC_ROWS) * FORM_COLUMNS];
  for (unsigned lead = 0; lead < 256; ++lead) {
    unsigned row = sjis_lead_rows[lead];
    if (!row) continue;
    for (unsigned trail = SJIS_TRAIL_BASE; trail < 256; ++trail) {
      utf8_form& f = forms[row * FORM_COLUMNS + trail];
      f = utf8_form_of(sjis_to_unicode(static_cast<unsigned char>(lead),
                                       static_cast<unsigned char>(trail)));
      f.len |= FORM_PAIR;
    }
  }
  // As write_utf8_line reads single bytes: 0x80 is U+0080, and a lead
  // byte alone, 0xA0 and 0xFD-0xFF are nothing.
  for (unsigned b = 0x80; b < 256; ++b) {
    unsigned cp = b == 0x80 ? 0x80
                  : is_kana_byte(static_cast<unsigned char>(b))
                      ? 0xFF61 + (b - KANA_BYTES.lo)
                      : 0;
    forms[SINGLE_BYTES_ROW * FORM_COLUMNS + b] = utf8_form_of(cp);
  }
  for (unsigned first = 0xA1; first <= 0xFE; ++first) {
    for (unsigned second = 0xA1; second <= 0xFE; ++second) {
      byte_pair s = jis_to_sjis(first, second);
      utf8_form& f = forms[(EUC_ROWS_FROM + first - 0xA1) * FORM_COLUMNS + second];
      f = forms[sjis_lead_rows[s.first] * FORM_COLUMNS + s.second];
      if ((f.len & 3) == 1) f.len |= FORM_SHORT;
    }
  }
  return forms;
}

// A form for each code point of the BMP from its Shift-JIS code (0 for
// none), by form_of.
template <class form_fn>
legacy_form* make_unicode_forms(legacy_form* forms, form_fn form_of) {
  for (unsigned cp = 0; cp < 0x10000; ++cp) forms[cp] = form_of(unicode_to_sjis(cp));
  return forms;
}

legacy_form byte_form(unsigned b) {
  return {{static_cast<unsigned char>(b), 0}, 1, 0};
}

legacy_form pair_form(unsigned first, unsigned second, unsigned char len) {
  return {{static_cast<unsigned char>(first), static_cast<unsigned char>(second)},
          len, 0};
}

// As normalise_utf8_line writes each character.
legacy_form* make_unicode_sjis_forms() {
  static legacy_form forms[0x10000];
  return make_unicode_forms(forms, [](unsigned code) {
    if (!code) return pair_form(GETA_SJIS.first, GETA_SJIS.second, 2 | FORM_LOST);
    if (code < 0x100) return byte_form(code);
    return pair_form(code >> 8, code & 0xFF, 2);
  });
}

// As the EUC writer writes the Shift-JIS form (sjis_to_euc in
// conv/block_pass.h): a pair with no JIS X 0208 row is the GETA MARK, as is
// a character with no Shift-JIS form; a katakana comes after SS2.
legacy_form* make_unicode_euc_forms() {
  static legacy_form forms[0x10000];
  return make_unicode_forms(forms, [](unsigned code) {
    if (code >= 0x100 && (code >> 8) < SJIS_NO_JIS) {
      byte_pair jis = sjis_to_jis(code >> 8, code & 0xFF);
      return pair_form(jis.first | 0x80, jis.second | 0x80, 2);
    }
    if (code >= 0x100 || code == 0)
      return pair_form(GETA_JIS.first | 0x80, GETA_JIS.second | 0x80, 2 | FORM_LOST);
    if (is_kana_byte(static_cast<unsigned char>(code)))
      return pair_form(EUC_SS2, code, 2);
    return byte_form(code);
  });
}

}  // namespace

const utf8_form* sjis_utf8_forms() {
  static const utf8_form* forms = make_sjis_utf8_forms();
  return forms;
}

const legacy_form* unicode_sjis_forms() {
  static const legacy_form* forms = make_unicode_sjis_forms();
  return forms;
}

const legacy_form* unicode_euc_forms() {
  static const legacy_form* forms = make_unicode_euc_forms();
  return forms;
}

namespace {

unsigned short* make_form_bytes(const legacy_form* forms,
                                unsigned short* bytes) {
  for (unsigned cp = 0; cp < 0x10000; ++cp) {
    const legacy_form& f = forms[cp];
    bytes[cp] = f.len & FORM_LOST ? 0 : static_cast<unsigned short>(
                                            f.bytes[0] | f.bytes[1] << 8);
  }
  return bytes;
}

}  // namespace

const unsigned short* legacy_form_bytes(const legacy_form* forms) {
  static unsigned short sjis[0x10000], euc[0x10000];
  if (forms == unicode_sjis_forms()) {
    static const unsigned short* made = make_form_bytes(forms, sjis);
    return made;
  }
  static const unsigned short* made = make_form_bytes(forms, euc);
  return made;
}

bool utf8_line_valid(const unsigned char* p, size_t n) {
  bool wide = false;
  size_t i = 0;
  while (i < n) {
    if (n - i >= 8 && ascii8(p + i)) {
      i += 8;
    } else if (p[i] < 0x80) {
      ++i;
    } else {
      unsigned cp;
      size_t k = utf8_sequence(p + i, n - i, &cp);
      if (!k) return false;
      wide = true;
      i += k;
    }
  }
  return wide;
}

// Shift-JIS as the WHATWG Encoding Standard decodes it: ASCII and 0x80 are
// themselves, 0xA1-0xDF the half-width katakana, a lead byte and its trail
// one character of the table; 0xA0 and 0xFD-0xFF are nothing.  A failed
// pair is one U+FFFD for both bytes, unless its second byte is ASCII: that
// is given back and read on its own, so that a lead byte which lost its
// partner does not take a newline or a letter with it.
int write_utf8_line(const unsigned char* buf, size_t len, out_stream* out) {
  // The most one step writes: one character of the BMP.
  const size_t step_max = 3;
  unsigned char* o = out->buf + out->len;
  unsigned char* end = out->buf + out->cap;
  size_t i = 0;
  while (i < len) {
    size_t room = static_cast<size_t>(end - o);
    if (room < step_max) {
      out->len = static_cast<size_t>(o - out->buf);
      if (out_flush(out) < 0) return -1;
      o = out->buf;
      end = out->buf + out->cap;
      room = out->cap;
    }
    if (room >= 8 && len - i >= 8 && ascii8(buf + i)) {
      memcpy(o, buf + i, 8);
      o += 8;
      i += 8;
      continue;
    }
    unsigned char c = buf[i];
    if (c < 0x80) {
      *o++ = c;
      ++i;
      continue;
    }
    unsigned cp;
    size_t k = 1;
    if (is_sjis_lead(c)) {
      unsigned char d = i + 1 < len ? buf[i + 1] : 0;
      cp = sjis_to_unicode(c, d);
      if (cp || d >= 0x80) k = 2;
    } else if (c >= 0xA1 && c <= 0xDF) {
      cp = 0xFF61 + (c - 0xA1);
    } else {
      cp = c == 0x80 ? 0x80 : 0;
    }
    if (!cp) {
      cp = REPLACEMENT_CHARACTER;
      ++lost_chars;
    }
    o = put_utf8(cp, o);
    i += k;
  }
  out->len = static_cast<size_t>(o - out->buf);
  return 0;
}

size_t normalise_utf8_line(const unsigned char* line, size_t len,
                           unsigned char* out) {
  unsigned char* o = out;
  size_t i = 0;
  while (i < len) {
    if (len - i >= 8 && ascii8(line + i)) {
      memcpy(o, line + i, 8);
      o += 8;
      i += 8;
      continue;
    }
    unsigned char c = line[i];
    unsigned cp;
    size_t k;
    if (c < 0x80 || (k = utf8_sequence(line + i, len - i, &cp)) == 0) {
      *o++ = c;
      ++i;
      continue;
    }
    unsigned code = unicode_to_sjis(cp);
    if (!code) {
      code = GETA_MARK;
      ++lost_chars;
    }
    // Every sequence is two bytes or more and every code one or two, so
    // the Shift-JIS form is never longer than the line.
    if (code < 0x100) {
      *o++ = static_cast<unsigned char>(code);
    } else {
      o[0] = static_cast<unsigned char>(code >> 8);
      o[1] = static_cast<unsigned char>(code);
      o += 2;
    }
    i += k;
  }
  return static_cast<size_t>(o - out);
}

}  // namespace sumi
