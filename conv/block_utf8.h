// The UTF-8 passes of the block converter, written once over a level's
// block operations as the other passes are (conv/block_pass.h), with the
// same rule: everything here has internal linkage.
//
// Lines are told to be UTF-8 in the first sweep from two masks a block
// (utf8_masks), so that runs of UTF-8 lines are gathered as runs of the
// legacy codes are.  The writers take each character outside ASCII through
// a table of whole forms, found from a block's masks: where the level can
// shuffle bytes, the forms are staged over the block's bytes and laid out
// (or packed) a block at a time; elsewhere a character at a time, with the
// ASCII between copied.
#ifndef SUMI_CONV_BLOCK_UTF8_H
#define SUMI_CONV_BLOCK_UTF8_H

#include <cstdint>
#include <cstring>

#include "common/bytes.h"
#include "conv/block_pass.h"
#include "conv/kanji.h"
#include "conv/output.h"
#include "conv/utf8.h"

namespace sumi {
namespace {

// What the first sweep needs of a block to tell UTF-8 lines: the bytes
// outside ASCII, and the bytes at which the text stops being well-formed
// UTF-8 (RFC 3629).  Each fault shows at a byte of the line it spoils,
// with the newline counting as the last byte of its line, so a line ending
// in a newline is UTF-8 just when it has a wide byte and no bad one.
//
// A byte is bad when it is a continuation byte (0x80-0xBF) where none is
// due, or no continuation byte where one is due; or a byte that begins
// nothing (0xC0, 0xC1, 0xF5-0xFF); or the second byte of a sequence outside
// the range its lead allows (after 0xE0 and 0xF0 the low values would be
// overlong, after 0xED the high ones surrogates, after 0xF4 past
// U+10FFFF).  A continuation byte is due after any lead (0xC0 on), and
// after a continuation byte that follows a lead from 0xE0 on, or a lead
// from 0xF0 on two bytes before; the byte between those two needs no test,
// since were it no continuation byte, the fault would have shown there, in
// the same line.  A lead makes nothing due past a byte that is no
// continuation, so a sequence that a newline cuts shows at the newline and
// nowhere after it.  Each test looks at the byte and the three before it,
// no further on: the passes load the block from p - 3.
struct utf8_masks {
  uint64_t bad;
  uint64_t wide;  // 0x80-0xFF
};

// What the Shift-JIS writer needs of a block: its lead bytes, the bytes a
// lead pairs with (0x40-0x7E and from 0x80 on), and those from 0x80 on.
struct sjis_masks {
  uint64_t lead, pairs_with, wide;
};

// The same faults by three lookups of 16-byte tables, for levels with a
// byte shuffle (the method of Keiser and Lemire, "Validating UTF-8 In Less
// Than One Instruction Per Byte"): each bit stands for a kind of fault in
// the pair of the byte before, a, and the byte x, and is set in a's high
// and low nibble's entries and x's high nibble's where that kind can
// occur, so that the three entries have it in common just where it does.
// A fault of each kind is a set of high nibbles of a, low nibbles of a
// and high nibbles of x, the bits sharing none of them.  What is left to
// test is a continuation byte due after more than one lead byte back:
// two continuation bytes in a row are a fault (TWO_CONTS) exactly where no
// continuation byte is due.
enum {
  TOO_SHORT = 1,    // a lead, then no continuation byte
  TOO_LONG = 2,     // ASCII, then a continuation byte
  OVERLONG_3 = 4,   // 0xE0 0x80-0x9F
  TOO_LARGE = 8,    // 0xF4 0x90-0xBF, 0xF5-0xFF 0x90-0xBF
  SURROGATE = 16,   // 0xED 0xA0-0xBF
  OVERLONG_2 = 32,  // 0xC0-0xC1 and a continuation byte
  OVERLONG_4 = 64,  // 0xF0 0x80-0x8F, and 0xF5-0xFF 0x80-0x8F
  TWO_CONTS = 128,  // a continuation byte, then another
};
constexpr unsigned char ANY_LOW = TOO_SHORT | TOO_LONG | TWO_CONTS;
alignas(16) constexpr unsigned char FAULTS_BY_HIGH_BEFORE[16] = {
    TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,
    TOO_LONG, TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS,
    TOO_SHORT | OVERLONG_2, TOO_SHORT, TOO_SHORT | OVERLONG_3 | SURROGATE,
    TOO_SHORT | TOO_LARGE | OVERLONG_4};
alignas(16) constexpr unsigned char FAULTS_BY_LOW_BEFORE[16] = {
    ANY_LOW | OVERLONG_3 | OVERLONG_2 | OVERLONG_4,
    ANY_LOW | OVERLONG_2,
    ANY_LOW,
    ANY_LOW,
    ANY_LOW | TOO_LARGE,
    ANY_LOW | TOO_LARGE | OVERLONG_4,
    ANY_LOW | TOO_LARGE | OVERLONG_4,
    ANY_LOW | TOO_LARGE | OVERLONG_4,
    ANY_LOW | TOO_LARGE | OVERLONG_4,
    ANY_LOW | TOO_LARGE | OVERLONG_4,
    ANY_LOW | TOO_LARGE | OVERLONG_4,
    ANY_LOW | TOO_LARGE | OVERLONG_4,
    ANY_LOW | TOO_LARGE | OVERLONG_4,
    ANY_LOW | TOO_LARGE | OVERLONG_4 | SURROGATE,
    ANY_LOW | TOO_LARGE | OVERLONG_4,
    ANY_LOW | TOO_LARGE | OVERLONG_4};
alignas(16) constexpr unsigned char FAULTS_BY_HIGH[16] = {
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
    TOO_SHORT, TOO_SHORT,
    TOO_LONG | OVERLONG_3 | OVERLONG_2 | OVERLONG_4 | TWO_CONTS,
    TOO_LONG | OVERLONG_3 | TOO_LARGE | OVERLONG_2 | TWO_CONTS,
    TOO_LONG | TOO_LARGE | SURROGATE | OVERLONG_2 | TWO_CONTS,
    TOO_LONG | TOO_LARGE | SURROGATE | OVERLONG_2 | TWO_CONTS,
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT};

// The same test on one byte x, a, b and c being the three before it.
inline bool utf8_bad_byte(unsigned char c, unsigned char b, unsigned char a,
                          unsigned char x) {
  auto cont = [](unsigned char v) { return v >= 0x80 && v <= 0xBF; };
  bool due = a >= 0xC0 || (cont(a) && (b >= 0xE0 || c >= 0xF0));
  if (due != cont(x)) return true;
  if (x == 0xC0 || x == 0xC1 || x >= 0xF5) return true;
  return (a == 0xE0 && x < 0xA0) || (a == 0xED && x >= 0xA0) ||
         (a == 0xF0 && x < 0x90) || (a == 0xF4 && x >= 0x90);
}

// Four forms of staged_forms laid out by one byte shuffle: for each four
// lengths (each 0-3 less one, 3 standing for none, in two bits from the
// lowest), the places of the bytes to take, and how many.
struct lay_out_orders {
  unsigned char of[256][16] = {};
  unsigned char count[256] = {};
  constexpr lay_out_orders() {
    for (int m = 0; m < 256; ++m) {
      int k = 0;
      for (int slot = 0; slot < 4; ++slot) {
        int code = m >> (2 * slot) & 3, len = code == 3 ? 0 : code + 1;
        for (int b = 0; b < len; ++b)
          of[m][k++] = static_cast<unsigned char>(4 * slot + b);
      }
      count[m] = static_cast<unsigned char>(k);
      while (k < 16) of[m][k++] = 0x80;
    }
  }
};
constexpr lay_out_orders LAY_OUT;

// The order in which pack takes the bytes of eight that a mask keeps: for
// each mask, the places of its bits from the lowest.
struct pack_orders {
  unsigned char of[256][8] = {};
  constexpr pack_orders() {
    for (int m = 0; m < 256; ++m) {
      int k = 0;
      for (int b = 0; b < 8; ++b)
        if (m >> b & 1) of[m][k++] = static_cast<unsigned char>(b);
    }
  }
};
constexpr pack_orders PACK_ORDER;

// Whether a level expands the forms of a block's characters from a
// buffer (conv/block_utf8_vbmi2.h).
template <class ops>
constexpr auto expands_forms(int) -> decltype(ops::EXPANDS_FORMS) {
  return ops::EXPANDS_FORMS;
}
template <class ops>
constexpr bool expands_forms(long) {
  return false;
}

template <class ops>
struct utf8_passes {
  // What a writer's put gives back: where the output goes on, and the
  // bytes of input it took.
  struct step {
    unsigned char* o;
    size_t took;
  };

  // Converts p[0..n) a block at a time by writer w.  w.units(i, left)
  // gives the bytes of the block at i (left bytes of the text from there)
  // where a character outside ASCII begins; w.put(j, t, o) writes the one
  // at j (byte t of the block) at o, and the bytes it takes may run into
  // the next block; the ASCII between is copied.  A byte in makes at most
  // grow bytes out.  (The writer's state stays in its members, and the
  // output pointer in a local here, so that no store of a byte leaves the
  // compiler unsure of them.)
  template <class writer>
  static int by_units(const unsigned char* p, size_t n, out_stream* out,
                      size_t grow, writer& w) {
    // A block converts at most 64 bytes and 3 of a character that runs
    // on, and the last copy stores 64 bytes.
    const size_t block_max = 67 * grow + 64;
    size_t from = 0;  // the first byte not converted yet
    for (size_t i = 0; i < n;) {
      if (out->cap - out->len < block_max && out_flush(out) < 0) return -1;
      unsigned char* o = out->buf + out->len;
      unsigned char* o_stop = out->buf + out->cap - block_max;
      for (; i < n && o <= o_stop; i += 64) {
        size_t left = n - i;
        for (uint64_t u = w.units(i, left); u; u &= u - 1) {
          size_t j = i + static_cast<size_t>(__builtin_ctzll(u));
          // Most stretches of ASCII between are short.
          memcpy(o, p + from, 32);
          if (j - from > 32) memcpy(o + 32, p + from + 32, 32);
          step s = w.put(j, j - i, o + (j - from));
          o = s.o;
          from = j + s.took;
        }
        size_t end = left < 64 ? n : i + 64;
        if (from < end) {
          memcpy(o, p + from, 64);
          o += end - from;
          from = end;
        }
      }
      out->len = static_cast<size_t>(o - out->buf);
    }
    return 0;
  }

  // Shift-JIS as write_utf8_line writes it (conv/utf8.cpp): a lead byte
  // takes the byte after it when the table has the pair or the byte is
  // outside ASCII; what has no Unicode form is one U+FFFD.  The pairs are
  // found a block at a time as the other passes find them, a lead pairing
  // with any byte from 0x40 on but 0x7F; where the table has no such pair
  // and the second byte is ASCII, that byte is written after the U+FFFD,
  // as it would be read again on its own.  Only where it was ASCII in the
  // input, src (the text itself, or the EUC it was made from byte for
  // byte): the arithmetic makes the second byte of many an EUC pair ASCII,
  // and a pair of the input is one character whatever its form.
  struct sjis_writer {
    const unsigned char* p;
    const unsigned char* src;
    size_t n;
    const utf8_form* forms;
    uint64_t carry;  // a pair begun in the previous block
    size_t lost;
    uint64_t wide, trails;  // of the block units was last given
    alignas(64) uint16_t places[64];  // of each character in forms

    uint64_t units(size_t i, size_t left) {
      uint64_t valid = valid_bits(left);
      sjis_masks m = ops::sjis_bytes(p + i);
      wide = m.wide & valid;
      trails = carry;
      if (!wide) {
        carry = 0;
        return 0;
      }
      uint64_t next = (m.pairs_with & valid) >> 1;
      if (left > 64) next |= static_cast<uint64_t>(pairs_with(p[i + 64])) << 63;
      uint64_t starts = pair_starts(m.lead & valid & next, &carry);
      trails |= starts << 1;
      uint64_t units = wide & ~trails;
      ops::sjis_form_places(p + i, starts, units, places);
      return units;
    }

    step put(size_t j, size_t t, unsigned char* o) {
      const utf8_form* f = forms + places[t];
      memcpy(o, f, sizeof *f);
      unsigned len = f->len;
      o += (len & 3) + 1;
      if (len & FORM_LOST) {
        ++lost;
        if ((len & FORM_PAIR) && src[j + 1] < 0x80) *o++ = p[j + 1];
      }
      return {o, 1u + ((len & FORM_PAIR) != 0)};
    }
  };

  static bool pairs_with(unsigned char b) { return b >= 0x40 && b != 0x7F; }

  static int sjis_to_utf8(const unsigned char* p, size_t n, out_stream* out,
                          const unsigned char* src) {
    sjis_writer w = {p, src, n, sjis_utf8_forms(), 0, 0, 0, 0, {}};
    int r;
    if constexpr (expands_forms<ops>(0)) {
      r = sjis_to_utf8_expanded_forms(p, n, out, w);
    } else if constexpr (ops::HAS_EXPAND) {
      r = sjis_to_utf8_expanded(p, n, out, w);
    } else {
      r = by_units(p, n, out, 3, w);
    }
    lost_chars += w.lost;
    return r;
  }

  // EUC lines into UTF-8 where the level expands forms, their pairs found
  // already (starts, as for sjis_to_utf8_expanded_forms), and no byte
  // outside ASCII out of a pair.
  static int euc_pairs_to_utf8(const unsigned char* p, size_t n,
                               out_stream* out, const uint64_t* starts) {
    sjis_writer w = {p, p, n, sjis_utf8_forms(), 0, 0, 0, 0, {}};
    int r = sjis_to_utf8_expanded_forms<true>(p, n, out, w, starts);
    lost_chars += w.lost;
    return r;
  }

  // Where the level can shuffle bytes, a block's characters are laid out
  // four bytes of the block at a time: each byte has 32 bits for its form,
  // the byte itself when ASCII, a character's form from the table, and a
  // code for its length (less one, in the low two bits as in the table; 3
  // for the second byte of a pair, which has none); four codes pick the
  // shuffle that takes their forms' bytes.  A block's forms are stored a
  // block before they are read, as in utf8_to_legacy_packed.
  struct staged_forms {
    alignas(64) uint32_t form[64];
    alignas(64) unsigned char code[64];
  };

  static unsigned char* lay_out(const staged_forms& s, unsigned char* o) {
    for (int g = 0; g < 64; g += 4) {
      // The four codes as one number, two bits each from the lowest: the
      // multiplication adds each byte, shifted to its place, in the top
      // byte (the sums below it never reach it).
      uint32_t four;
      memcpy(&four, s.code + g, 4);
      unsigned m = ((four & 0x03030303u) * 0x01041040u) >> 24;
      ops::shuffle16(s.form + g, LAY_OUT.of[m], o);
      o += LAY_OUT.count[m];
    }
    return o;
  }

  static int sjis_to_utf8_expanded(const unsigned char* p, size_t n,
                                   out_stream* out, sjis_writer& w) {
    // The block laid out, the one copied or staged after it, and the
    // stores of 16 bytes past either.
    const size_t block_max = 2 * 3 * 64 + 64;
    staged_forms stage[2];
    int next = 0;
    bool waiting = false;
    bool given_back = false;  // a lost pair's ASCII second byte begins the block
    for (size_t i = 0; i < n;) {
      if (out->cap - out->len < block_max && out_flush(out) < 0) return -1;
      unsigned char* o = out->buf + out->len;
      unsigned char* o_stop = out->buf + out->cap - block_max;
      for (; i < n && o <= o_stop; i += 64) {
        size_t left = n - i;
        uint64_t units = w.units(i, left);
        if (!w.wide && (!w.trails || given_back)) {
          if (waiting) o = lay_out(stage[next ^ 1], o);
          waiting = given_back = false;
          memcpy(o, p + i, 64);
          o += left < 64 ? left : 64;
          continue;
        }
        staged_forms& s = stage[next];
        ops::widen4(p + i, s.form);
        uint64_t kept = (~w.wide & ~w.trails & valid_bits(left)) | given_back;
        ops::bytes_by_mask(kept, 0, 3, s.code);
        given_back = false;
        for (uint64_t u = units; u; u &= u - 1) {
          unsigned t = static_cast<unsigned>(__builtin_ctzll(u));
          const utf8_form* f = w.forms + w.places[t];
          memcpy(s.form + t, f, sizeof *f);
          s.code[t] = f->len;
          if (f->len & FORM_LOST) {
            ++w.lost;
            if ((f->len & FORM_PAIR) && w.src[i + t + 1] < 0x80) {
              if (t == 63) given_back = true;
              else s.code[t + 1] = 0;
            }
          }
        }
        if (waiting) o = lay_out(stage[next ^ 1], o);
        waiting = true;
        next ^= 1;
      }
      if (waiting) o = lay_out(stage[next ^ 1], o);
      waiting = false;
      out->len = static_cast<size_t>(o - out->buf);
    }
    return 0;
  }

  // Where the level packs and expands forms (conv/block_utf8_vbmi2.h),
  // GROUP_BLOCKS blocks at a time, in three steps: the places of each block's
  // units are packed (stored by vector), one block's after another; the forms
  // of them all are looked up in one loop (ops::look_up) into a buffer; and
  // each block's forms are read back by vector, expanded, each into a slot of
  // four bytes for its byte (two from EUC, below), and the slots compressed.
  // Looked up a block at a time, the loop's count was rounded up for each
  // block, so that its end was foreseen more often: 28 lookups for the 22
  // units of an average block of Japanese text, and still a branch missed in
  // many blocks.  A group rounds up once, misses once, and its loads wait for
  // stores made a group's work before them, bar the last block's.  (Shift-JIS
  // and EUC into UTF-8 took 17% less time with it, in one process.)  A block
  // of ASCII is copied at the last.  The pairs are found as units finds them.
  // A lost pair whose second byte is ASCII gives that byte back, also when it
  // begins the next block.
  //
  // From EUC (euc true), the text is EUC as it stands, whose pairs the
  // sweep that judged it has found already: euc_starts has the first bytes
  // of block k's at k, and every byte outside ASCII is in a pair.  Each
  // pair is looked up in the table's EUC rows, whose forms are those of
  // its Shift-JIS, so the output is that of the Shift-JIS, with no second
  // pass to make it.  Its blocks are put out two bytes a byte
  // (ops::euc_utf8_put), with kana worked out rather than looked up.
  static const unsigned GROUP_BLOCKS = 16;

  // How many blocks a group takes at o, each putting out at most
  // block_max bytes and the last a store of past bytes beyond them, up to
  // GROUP_BLOCKS; 0 where there is room for fewer than least.
  static unsigned group_room(const out_stream* out, const unsigned char* o,
                             size_t block_max, size_t past, size_t least) {
    size_t room = static_cast<size_t>(out->buf + out->cap - o);
    if (room < least * block_max + past) return 0;
    size_t fit = (room - past) / block_max;
    return fit < GROUP_BLOCKS ? static_cast<unsigned>(fit) : GROUP_BLOCKS;
  }

  struct staged_block {
    size_t at;
    uint64_t units, trails;
    uint64_t kana;  // (from EUC) the units whose forms are not looked up
    uint64_t valid;
    unsigned first;  // its first looked-up unit's place among the group's
    bool copied;     // a block of ASCII, and no trail
  };

  struct looked_up {
    // Each block's packing stores 64 places and 32 past them; the lookups
    // read up to 7 past the last, and the expansions 16 forms past it.
    alignas(64) uint16_t places[GROUP_BLOCKS * 64 + 32];
    alignas(64) uint32_t forms[GROUP_BLOCKS * 64 + 16];
  };

  template <bool euc = false>
  static int sjis_to_utf8_expanded_forms(const unsigned char* p, size_t n,
                                         out_stream* out, sjis_writer& w,
                                         const uint64_t* euc_starts = nullptr) {
    // A block put out, and the store of 64 bytes past it; a group takes as
    // many blocks as there is room for, up to GROUP_BLOCKS, and the buffer
    // is flushed where it has room for none, as a block at a time would.
    const size_t block_max = 3 * 64, past = 64;
    looked_up g;
    staged_block staged[GROUP_BLOCKS];
    uint64_t carry = 0;       // a pair begun in the previous block
    uint64_t given_back = 0;  // a lost pair at its last byte
    unsigned flags = 0;       // of the group's forms (ops::look_up)
    // From EUC, the second word of the form of a pair begun in the block
    // before, where ops::euc_utf8_put left it to the next block.
    uint16_t tail = 0;
    auto put = [&](const staged_block& b, unsigned char* o) {
      if (b.copied) {
        given_back = 0;
        memcpy(o, p + b.at, 64);
        return o + (~b.valid ? __builtin_ctzll(~b.valid) : 64);
      }
      if constexpr (euc) {
        return ops::euc_utf8_put(p + b.at,
                                 reinterpret_cast<const uint16_t*>(g.forms + b.first),
                                 b.units & ~b.kana, b.kana, b.trails, b.valid,
                                 flags, &tail, &w.lost, o);
      }
      uint64_t lost, lost_pairs;
      auto slots = ops::sjis_utf8_slots(p + b.at, g.forms + b.first, b.units,
                                        (flags & FORM_LOST) != 0, &lost, &lost_pairs);
      w.lost += static_cast<size_t>(ops::count(lost));
      // The second bytes of lost pairs, given back where they were ASCII
      // in the input (lost pairs are rare: one byte at a time).
      uint64_t back = (lost_pairs << 1) | given_back;
      given_back = lost_pairs >> 63;
      for (uint64_t m = back; m; m &= m - 1)
        if (w.src[b.at + static_cast<size_t>(__builtin_ctzll(m))] >= 0x80)
          back &= ~(m & (0 - m));
      return ops::sjis_utf8_put(slots, (b.trails & ~back) | ~b.valid, o);
    };
    size_t k = 0;  // the number of the block at i
    for (size_t i = 0; i < n;) {
      if (out->cap - out->len < block_max + past && out_flush(out) < 0)
        return -1;
      unsigned char* o = out->buf + out->len;
      for (;;) {
        unsigned group = group_room(out, o, block_max, past, 1);
        if (i >= n || !group) break;
        unsigned blocks = 0, total = 0;
        for (; blocks < group && i < n; ++blocks, i += 64, ++k) {
          size_t left = n - i;
          uint64_t valid = valid_bits(left);
          sjis_masks m = {0, 0, 0};
          if constexpr (euc) {
            m.wide = ops::bytes_from(p + i, 0x80);
          } else {
            m = ops::sjis_bytes(p + i);
          }
          uint64_t wide = m.wide & valid, trails = carry;
          staged_block& b = staged[blocks];
          if (!wide && !trails) {
            b = {i, 0, 0, 0, valid, total, true};
            continue;
          }
          uint64_t starts;
          if constexpr (euc) {
            starts = euc_starts[k] & valid;
            carry = starts >> 63;
          } else {
            uint64_t nx = (m.pairs_with & valid) >> 1;
            if (left > 64) nx |= static_cast<uint64_t>(pairs_with(p[i + 64])) << 63;
            starts = pair_starts(m.lead & valid & nx, &carry);
          }
          trails |= starts << 1;
          uint64_t units = wide & ~trails;
          b = {i, units, trails, 0, valid, total, false};
          if constexpr (euc) {
            total += ops::euc_unit_places(p + i, units, g.places + total, &b.kana);
          } else {
            total += ops::sjis_unit_places(p + i, starts, units, g.places + total);
          }
        }
        // Places the table holds, for the lookups past the last.
        memset(g.places + total, 0, 8 * sizeof g.places[0]);
        flags = ops::look_up(g.places, total, w.forms, g.forms);
        for (unsigned b = 0; b < blocks; ++b) o = put(staged[b], o);
      }
      out->len = static_cast<size_t>(o - out->buf);
    }
    return 0;
  }

  // The lead bytes of UTF-8 text in the block at i.
  static uint64_t utf8_leads(const unsigned char* p, size_t i, size_t left) {
    return ops::bytes_from(p + i, 0xC0) & valid_bits(left);
  }

  // The code point of the sequence at p, of a line known to be UTF-8, and
  // its length; past the BMP, where the tables have nothing, U+FFFF, which
  // has nothing either.
  static size_t code_point(const unsigned char* p, unsigned* cp) {
    unsigned b = p[0];
    // Kana and kanji are three bytes: that way first.
    if (__builtin_expect((b & 0xF0) == 0xE0, 1)) {
      *cp = (b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
      return 3;
    }
    if (b < 0xE0) {
      *cp = (b & 0x1F) << 6 | (p[1] & 0x3F);
      return 2;
    }
    *cp = 0xFFFF;
    return 4;
  }

  // Lines known to be UTF-8 (or ASCII) in a legacy code, each character
  // outside ASCII through forms (unicode_sjis_forms as normalise_utf8_line
  // writes it, unicode_euc_forms as sjis_to_euc writes that); never longer
  // than the text.
  static int utf8_to_legacy(const unsigned char* p, size_t n, out_stream* out,
                            const legacy_form* forms) {
    if constexpr (expands_forms<ops>(0)) {
      return utf8_to_legacy_grouped(p, n, out, forms);
    } else if constexpr (ops::HAS_PACK) {
      return utf8_to_legacy_packed(p, n, out, forms);
    } else {
      return utf8_to_legacy_by_units(p, n, out, forms);
    }
  }

  // A block at a time where the level can pack bytes: every byte of the
  // block goes to v, a character's form (from legacy_form_bytes) over its
  // first two bytes, and the bytes to keep are packed out: of a form, its
  // second byte where that is not 0, and a replacement's two bytes, which
  // are put in first.  A form of two bytes for a character that begins a
  // block's last byte leaves its second in v[64].
  //
  // The forms are stored two bytes at a time and read back by vector
  // loads, which wait until such stores are done; so each block is packed
  // one block later, when its stores are long done, from two sets of
  // buffers in turn.
  struct staged {
    alignas(64) unsigned char v[128];
    uint64_t ascii, lead;
  };

  static unsigned char* pack_staged(staged& s, const legacy_form& replacement,
                                    unsigned char* o, size_t* lost) {
    return pack_forms(s.v, s.ascii, s.lead, replacement, o, lost);
  }

  // The block v[0..64) with its leads' forms over them (and v[64] the
  // second byte of a form at its last byte), packed out.
  static unsigned char* pack_forms(unsigned char* v, uint64_t ascii,
                                   uint64_t lead, const legacy_form& replacement,
                                   unsigned char* o, size_t* lost) {
    uint64_t replaced = ops::bytes_equal(v, 0) & lead;
    uint64_t pairs = (~ops::bytes_equal(v + 1, 0) & lead) | replaced;
    if (replaced) {
      *lost += static_cast<size_t>(ops::count(replaced));
      for (uint64_t r = replaced; r; r &= r - 1)
        memcpy(v + __builtin_ctzll(r), replacement.bytes, 2);
    }
    o += ops::pack(v, ascii | lead | (pairs << 1), o);
    if (pairs >> 63) *o++ = v[64];
    return o;
  }

  // Where the level packs and expands bytes (conv/block_utf8_vbmi2.h),
  // GROUP_BLOCKS blocks at a time, as the writer into UTF-8 goes: the code
  // points of each block's leads are packed, one block's after another;
  // their forms are looked up in one loop into a buffer; and each block's
  // forms are expanded over its leads and the bytes after them, from
  // registers, and the bytes kept packed out as utf8_to_legacy_packed
  // keeps them.  In place of a store of each form at its lead, and a loop
  // for each block.
  static int utf8_to_legacy_grouped(const unsigned char* p, size_t n,
                                    out_stream* out, const legacy_form* forms) {
    // A block packed, and the store of 64 bytes past it; a group takes as
    // many blocks as there is room for, and the buffer is flushed where
    // it has room for fewer than two, as utf8_to_legacy_packed flushes it
    // (a buffer with no descriptor, which UTF-8 into JIS goes through, is
    // never flushed).
    const size_t block_max = 64 + 1, past = 64;
    size_t lost = 0;
    const unsigned short* bytes = legacy_form_bytes(forms);
    const legacy_form& replacement = forms[0xFFFF];
    // A block's leads are at most 32 (ops::legacy_forms), but room is kept
    // for 64; each block's packing stores 32 past its code points, the
    // lookups read up to 7 past the last, and each block's forms are read
    // 32 at a time.
    alignas(64) uint16_t cps[GROUP_BLOCKS * 64 + 32];
    alignas(64) uint16_t looked[GROUP_BLOCKS * 64 + 32];
    struct staged_leads {
      uint64_t ascii, lead;
      unsigned first;
    } staged[GROUP_BLOCKS];
    for (size_t i = 0; i < n;) {
      if (out->cap - out->len < 2 * block_max + past && out_flush(out) < 0)
        return -1;
      unsigned char* o = out->buf + out->len;
      for (;;) {
        unsigned group = group_room(out, o, block_max, past, 2);
        if (i >= n || !group) break;
        size_t first = i;
        unsigned blocks = 0, total = 0;
        for (; blocks < group && i < n; ++blocks, i += 64) {
          uint64_t valid = valid_bits(n - i);
          uint64_t ascii = ~ops::bytes_from(p + i, 0x80) & valid;
          staged_leads& b = staged[blocks];
          b.ascii = ascii;
          b.first = total;
          if (ascii == valid) continue;
          b.lead = ops::bytes_from(p + i, 0xC0) & valid;
          total += ops::lead_code_points(p + i, b.lead, cps + total);
        }
        memset(cps + total, 0, 8 * sizeof cps[0]);
        ops::look_up_forms(cps, total, bytes, looked);
        for (unsigned k = 0; k < blocks; ++k) {
          const staged_leads& b = staged[k];
          size_t at = first + 64 * k, left = n - at;
          if (b.ascii == valid_bits(left)) {
            memcpy(o, p + at, 64);
            o += left < 64 ? left : 64;
            continue;
          }
          auto f = ops::legacy_forms(p + at, looked + b.first, b.lead);
          if (f.replaced) {
            // Rare: the replacement's bytes put in one at a time.
            alignas(64) unsigned char v[128];
            ops::store_forms(f, v);
            o = pack_forms(v, b.ascii, b.lead, replacement, o, &lost);
            continue;
          }
          o += ops::pack(f.v, b.ascii | b.lead | (f.pairs << 1), o);
          if (f.pairs >> 63) *o++ = f.past;
        }
      }
      out->len = static_cast<size_t>(o - out->buf);
    }
    lost_chars += lost;
    return 0;
  }

  static int utf8_to_legacy_packed(const unsigned char* p, size_t n,
                                   out_stream* out, const legacy_form* forms) {
    // The block packed, the one copied or staged after it, and the
    // stores of 64 bytes past either.
    const size_t block_max = 2 * (64 + 1) + 64;
    size_t lost = 0;
    const unsigned short* bytes = legacy_form_bytes(forms);
    const legacy_form& replacement = forms[0xFFFF];
    staged stage[2] = {};
    int next = 0;          // the staging buffers to fill
    bool waiting = false;  // the other holds a block to pack
    alignas(64) uint16_t cps[64];
    for (size_t i = 0; i < n;) {
      if (out->cap - out->len < block_max && out_flush(out) < 0) return -1;
      unsigned char* o = out->buf + out->len;
      unsigned char* o_stop = out->buf + out->cap - block_max;
      for (; i < n && o <= o_stop; i += 64) {
        size_t left = n - i;
        uint64_t valid = valid_bits(left);
        uint64_t ascii = ~ops::bytes_from(p + i, 0x80) & valid;
        if (ascii == valid) {
          if (waiting) o = pack_staged(stage[next ^ 1], replacement, o, &lost);
          waiting = false;
          memcpy(o, p + i, 64);
          o += left < 64 ? left : 64;
          continue;
        }
        staged& s = stage[next];
        s.ascii = ascii;
        s.lead = ops::bytes_from(p + i, 0xC0) & valid;
        memcpy(s.v, p + i, 64);
        ops::code_points(p + i, cps);
        for (uint64_t u = s.lead; u; u &= u - 1) {
          unsigned t = static_cast<unsigned>(__builtin_ctzll(u));
          memcpy(s.v + t, bytes + cps[t], 2);
        }
        if (waiting) o = pack_staged(stage[next ^ 1], replacement, o, &lost);
        waiting = true;
        next ^= 1;
      }
      if (waiting) o = pack_staged(stage[next ^ 1], replacement, o, &lost);
      waiting = false;
      out->len = static_cast<size_t>(o - out->buf);
    }
    lost_chars += lost;
    return 0;
  }

  // A character at a time elsewhere.
  struct legacy_writer {
    const unsigned char* p;
    const legacy_form* forms;
    size_t lost;

    uint64_t units(size_t i, size_t left) { return utf8_leads(p, i, left); }

    step put(size_t j, size_t, unsigned char* o) {
      unsigned cp;
      size_t took = code_point(p + j, &cp);
      legacy_form f = forms[cp];
      memcpy(o, f.bytes, 2);
      lost += f.len >> 7;
      return {o + (f.len & ~FORM_LOST), took};
    }
  };

  static int utf8_to_legacy_by_units(const unsigned char* p, size_t n,
                                     out_stream* out,
                                     const legacy_form* forms) {
    legacy_writer w = {p, forms, 0};
    int r = by_units(p, n, out, 1, w);
    lost_chars += w.lost;
    return r;
  }
};

}  // namespace
}  // namespace sumi

#endif
