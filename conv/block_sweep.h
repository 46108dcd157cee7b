// The block converter's one sweep over lines of the legacy codes, for
// every level (conv/block_pass.h has the passes it builds on).
//
// Lines of one kind come in long runs, so the sweep guesses that a line is
// of the kind of the line before and converts each block as that kind the
// moment it is classified, while the same masks judge the lines that end
// in it.  A block whose masks show nothing against the guess is judged
// whole; only one that might hold a line of another kind is judged line by
// line, and only the line judged otherwise is done again, from its start,
// under the right kind.  The output of the line in progress therefore
// stays in the buffer (a flush writes the lines before it) and so do its
// replacements, counted only once it is judged.
//
// Where a judged line needs no change (Shift-JIS into Shift-JIS), the
// sweep only judges, and the stretch goes out from the input as it is.
// Where UTF-8 is read, the same blocks are checked for it too, and a line
// that is UTF-8 stops the sweep as a line of another kind does.
#ifndef SUMI_CONV_BLOCK_SWEEP_H
#define SUMI_CONV_BLOCK_SWEEP_H


#include "conv/block_pass.h"

namespace sumi {
namespace {

// The low k bits.
inline uint64_t bits_below(unsigned k) {
  return k >= 64 ? ~0ULL : (1ULL << k) - 1;
}

template <class ops>
struct sweep {
  typedef passes<ops> pass;
  typedef typename pass::line_counts line_counts;
  typedef typename pass::run run;

  // Kinds beyond those of the lines: why a sweep stopped where no line of
  // another kind did.
  enum {
    LONG_LINE = 100,  // the line's output outgrew what the buffer keeps
    RUN_FULL,         // a run gathered for a later pass is long enough
  };

  // Where a sweep stopped: the line at [at, end) of its text is of kind,
  // and everything before at is converted.  kind NONE: all of it is.
  struct stop {
    size_t at, end;
    int kind;
  };

  // A block's classes, and the pair starts of either code together, as
  // the detection rules count them (carry: a pair begun in the block
  // before).  The shift sequences need no care: their bytes are ASCII,
  // which never starts or ends a pair.
  struct judged {
    byte_masks m;
    uint64_t valid;
    uint64_t sjis, euc;  // the candidates of either code (see pair_starts)
    uint64_t starts, sj, eu, esc, ss, nl;
  };
  // The bytes of a block that would start a pair of Shift-JIS, and of EUC,
  // for the byte after them: a lead and a trail, two EUC bytes.
  static void candidates(const byte_masks& m, const unsigned char* p,
                         size_t left, uint64_t* sjis, uint64_t* euc) {
    uint64_t valid = valid_bits(left);
    uint64_t e = m.euc & valid;
    uint64_t tn = (m.trail & valid) >> 1, en = e >> 1;
    if (left > 64) {
      tn |= static_cast<uint64_t>(is_sjis_trail(p[64])) << 63;
      en |= static_cast<uint64_t>(is_euc_byte(p[64])) << 63;
    }
    *sjis = m.lead & valid & tn;
    *euc = e & en;
  }

  static judged judge(const unsigned char* p, size_t left, uint64_t* carry) {
    judged b;
    b.m = ops::classify(p);
    b.valid = valid_bits(left);
    candidates(b.m, p, left, &b.sjis, &b.euc);
    b.starts = pair_starts(b.sjis | b.euc, carry);
    b.sj = b.starts & b.m.sj1;
    b.eu = b.starts & b.m.eu1;
    b.esc = b.m.esc & b.valid;
    b.ss = b.m.ss & b.valid;
    b.nl = b.m.nl & b.valid;
    return b;
  }

  // What the sweep writes of a block as the guess says: its bytes at o,
  // then the new end of the output.  lead and trail are the bytes of the
  // block's pairs in the guess's code.  The output of the block's first k
  // bytes is offset(k) long; lost holds the leads of its pairs written as
  // replacements.
  //
  // A Shift-JIS block in EUC: see passes::euc_blocks.
  struct euc_writer : pass::euc_blocks {
    static const int GUESS = pass::SJIS_LINES;
    static const bool WRITES = true;
    static const size_t BLOCK_MAX = 128;
    static const size_t LIMIT = ~size_t(0);
    size_t offset(unsigned k) const {
      return k + (this->grown
                      ? static_cast<size_t>(ops::count(this->grown & bits_below(k)))
                      : 0);
    }
  };

  // A Shift-JIS block in 7-bit JIS: see passes::jis_blocks.  The shift
  // sequences, kanji-in and kanji-out, are of one length in every JIS
  // form, LEN bytes of the words IN and OUT (first byte lowest).
  template <uint32_t IN, uint32_t OUT, unsigned LEN>
  struct jis_writer : pass::template jis_blocks<IN, OUT, LEN> {
    static const int GUESS = pass::SJIS_LINES;
    static const bool WRITES = true;
    // A block grows at most to 64 bytes and three per shift (two shifts
    // every three bytes), and the last copy may run 64 bytes on.
    static const size_t BLOCK_MAX = 320;
    static const size_t LIMIT = ~size_t(0);
    size_t offset(unsigned k) const {
      return k + LEN * static_cast<size_t>(
                           ops::count(this->shifts & bits_below(k)));
    }
  };

  // An EUC block in Shift-JIS: see passes::euc_to_sjis.  limit: as for
  // no_writer.
  template <size_t limit>
  struct sjis_writer {
    static const int GUESS = pass::EUC_LINES;
    static const bool WRITES = true;
    static const size_t BLOCK_MAX = 64;
    static const size_t LIMIT = limit;
    uint64_t lost = 0;
    unsigned char* block(const unsigned char* p, const byte_masks&, uint64_t,
                         uint64_t lead, uint64_t trail, unsigned end,
                         unsigned char* o) {
      ops::to_sjis(p, lead, trail, o);
      return o + end;
    }
    size_t offset(unsigned k) const { return k; }
  };

  // EUC lines into UTF-8 where the level expands forms: the lines are
  // only judged, and the writer reads the EUC itself once the run is
  // found, taking each block's pairs from here (starts, block k's at k).
  // strays has block k's bytes outside ASCII that are in no pair at k; a
  // run with any goes through Shift-JIS as for the other codes.  (Both
  // are stored block by block: gathered in one word, the strays made a
  // chain through memory from block to block.)  The output is counted as
  // sjis_writer's, so that runs and long lines stop where they would.
  struct euc_pairs {
    static const int GUESS = pass::EUC_LINES;
    static const bool WRITES = true;
    static const size_t BLOCK_MAX = 64;
    static const size_t LIMIT = pass::RUN_MAX;
    uint64_t lost = 0;
    const unsigned char* base;  // of the output counted
    uint64_t* starts;
    uint64_t* strays;
    unsigned char* block(const unsigned char* p, const byte_masks&,
                         uint64_t valid, uint64_t lead, uint64_t trail,
                         unsigned end, unsigned char* o) {
      size_t k = static_cast<size_t>(o - base) / 64;
      starts[k] = lead;
      strays[k] = ops::bytes_from(p, 0x80) & valid & ~(lead | trail);
      return o + end;
    }
    size_t offset(unsigned k) const { return k; }
  };

  // Writes nothing: the lines are only judged as guess, and the caller
  // converts them afterwards, all together.  limit: the length after which
  // a run ends at its next line end.
  template <int guess, size_t limit>
  struct no_writer {
    static const int GUESS = guess;
    static const bool WRITES = false;
    static const size_t BLOCK_MAX = 0;
    static const size_t LIMIT = limit;
    uint64_t lost = 0;
    unsigned char* block(const unsigned char*, const byte_masks&, uint64_t,
                         uint64_t, uint64_t, unsigned, unsigned char* o) {
      return o;
    }
    size_t offset(unsigned k) const { return k; }
  };

  // A writer for lines where UTF-8 is read (utf8 true) or not.  Where it
  // is, a line that is UTF-8 stops the sweep as a line of another kind
  // does, judged from the same blocks; origin is where the text begins,
  // before which no byte continues a sequence.
  template <class writer, bool utf8>
  struct reading : writer {
    static const bool UTF8 = utf8;
    const unsigned char* origin = nullptr;
  };

  // The UTF-8 masks of the block at at, in a text that begins at origin.
  static utf8_masks utf8_at(const unsigned char* origin,
                            const unsigned char* at) {
    size_t k = static_cast<size_t>(at - origin);
    if (k >= 3) return ops::utf8_check(at);
    alignas(64) unsigned char head[128] = {};
    memcpy(head + 64 - k, origin, 64 + k);
    return ops::utf8_check(head + 64);
  }

  // The quick sweep does not test each line for UTF-8 in full, which
  // would cost it as much again as judging the line: it looks only at how
  // each run of wide bytes begins, and leaves a line where a run begins
  // well to the careful sweep.  Every line that has a wide byte has one
  // that begins a run, after ASCII or at the text's start; a run spoils
  // its line where it begins with a continuation byte, or with a lead
  // before a byte that continues nothing.  In Shift-JIS nearly every run
  // begins so (its lead bytes are continuation bytes, or leads before ASCII
  // or before other leads).  In EUC, whose pairs are often two bytes of
  // well-formed UTF-8, the run's first three bytes are looked at too: a
  // lead that begins nothing (0xC0, 0xC1, 0xF5 on), a lead of two bytes
  // before two continuation bytes, a longer one before only one.  In the
  // manual pages that leaves one line of EUC in forty, in one block of
  // fifty, and almost none of Shift-JIS; such a block is then tested in
  // full (spoilt_here), and only a line that shows no fault in it goes to
  // the careful sweep.  These are the wide bytes of the block at at that
  // begin a run and spoil nothing so far.
  template <int guess>
  static uint64_t clean_starts(const unsigned char* origin,
                               const unsigned char* at) {
    auto cont = [](const unsigned char* q) {
      return ops::bytes_from(q, 0x80) & ~ops::bytes_from(q, 0xC0);
    };
    uint64_t wide_before = ops::bytes_from(at - 1, 0x80) &
                           ~static_cast<uint64_t>(at == origin);
    uint64_t clean = ops::bytes_from(at, 0xC0) & ~wide_before & cont(at + 1);
    if (guess != pass::EUC_LINES) return clean;
    uint64_t begins_nothing = ~ops::bytes_from(at, 0xC2) | ops::bytes_from(at, 0xF5);
    uint64_t longer = ops::bytes_from(at, 0xE0);
    return clean & ~begins_nothing & ~(cont(at + 2) ^ longer);
  }

  // Whether each line of the block's starts holds, in the block, a byte
  // that no UTF-8 line has (bad, of utf8_check), newlines at nl: then no
  // such line is UTF-8, as the careful sweep would find, and the quick
  // sweep goes on.  (A fault shows in its own line, a sequence cut short
  // at the newline that cuts it.)  In EUC nearly every line with a clean
  // start has such a byte a few bytes on, where a pair's second byte
  // continues nothing; handing those lines to the careful sweep took 4-6%
  // of the time of EUC into UTF-8.
  static bool spoilt_here(uint64_t starts, uint64_t bad, uint64_t nl) {
    for (; starts; starts &= starts - 1) {
      unsigned k = static_cast<unsigned>(__builtin_ctzll(starts));
      uint64_t before = nl & bits_below(k), after = nl & ~bits_below(k);
      unsigned from = before ? 64 - static_cast<unsigned>(__builtin_clzll(before)) : 0;
      unsigned to = after ? static_cast<unsigned>(__builtin_ctzll(after)) + 1 : 64;
      if (!(bad & bits_below(to) & ~bits_below(from))) return false;
    }
    return true;
  }

  static void count(line_counts* c, const judged& b, uint64_t part) {
    pass::count(c, b.starts & part, b.sj & part, b.eu & part, b.esc & part,
                b.ss & part);
  }

  // The counts of p[from..to), the beginning of a line, for a sweep that
  // has judged it so far by its blocks alone.  Where UTF-8 is read, in a
  // text that begins at origin (else null), also its UTF-8 masks by the
  // full test, which the quick sweep leaves out: a fault and a wide byte,
  // if any, each in some bit.
  static line_counts recount(const unsigned char* p, size_t n, size_t from,
                             size_t to, const unsigned char* origin) {
    line_counts c = pass::NO_COUNTS;
    uint64_t carry = 0;
    for (size_t q = from; q < to; q += 64) {
      uint64_t part = bits_below(static_cast<unsigned>(to - q < 64 ? to - q : 64));
      judged b = judge(p + q, n - q, &carry);
      count(&c, b, part);
      if (origin) {
        utf8_masks u = utf8_at(origin, p + q);
        c.bad |= u.bad & part;
        c.wide |= u.wide & part;
      }
    }
    return c;
  }

  // Whether a line of kind goes with lines of the guess.
  static bool fits(int kind, int guess) {
    return kind == guess || kind == pass::ANY_LINES;
  }

  // Whether the counts of a line so far hold nothing against the guess,
  // so that the line, if it ended here, would be of the guess's kind or of
  // any kind: for Shift-JIS, no EUC count (unless -e); for EUC, every pair
  // start an EUC count, and no single shift.
  static bool line_fits(int guess, const line_counts& c, int force_sjis) {
    if (c.esc) return false;
    if (guess == pass::SJIS_LINES) return force_sjis || !c.eu;
    return !c.ss && c.pairs == c.eu;
  }

  // The end of the line that begins at p[at]: after its newline, or n.
  static size_t line_end(const unsigned char* p, size_t at, size_t n) {
    const void* nl = memchr(p + at, '\n', n - at);
    return nl ? static_cast<size_t>(static_cast<const unsigned char*>(nl) - p) + 1
              : n;
  }

  // Where the sweep stands: its pairing carries, for the pairs of either
  // code together and for those of the guess's code alone, the line in
  // progress and where its output begins, and the end of the output.
  struct position {
    uint64_t carry, own;
    size_t line;
    unsigned char* o;
    unsigned char* line_o;
  };

  // The pair starts of the guess's code among the block's candidates,
  // and their trails.
  template <class writer>
  static void own_pairs(uint64_t sjis, uint64_t euc, uint64_t* own_carry,
                        uint64_t* lead, uint64_t* trail) {
    uint64_t before = *own_carry;
    *lead = pair_starts(writer::GUESS == pass::SJIS_LINES ? sjis : euc,
                        own_carry);
    *trail = (*lead << 1) | before;
  }

  // How quick_blocks stopped.
  enum { QUICK_REACHED, QUICK_NEEDS_CARE, QUICK_RUN_FULL };

  // The blocks from *i up to fit while each shows nothing against the
  // guess, written by w and judged whole, for a line in progress that fits
  // the guess so far; only whole blocks with a byte after them, so that
  // nothing needs to be masked off.  QUICK_NEEDS_CARE: *i is a block that
  // might hold a line of another kind or a replacement, written too (from
  // *block_o on); the carry for the pairs of either code is still the one
  // before it.  QUICK_RUN_FULL: the run that ends in block *i is long
  // enough.  Kept out of line, so that its few values stay in registers,
  // and without a call, so that its constants do.
  //
  // Only the guess's own pairs are found here: where each candidate of
  // the other code lies among them or is swallowed by one, the pairs of
  // either code together are the same (taking away candidates that a pair
  // swallows leaves every run of them starting as it did), and then hold
  // no EUC count for Shift-JIS, and no Shift-JIS count for EUC.
  template <class writer>
  __attribute__((noinline)) static int quick_blocks(
      const unsigned char* p, size_t n, size_t* from_i, size_t fit,
      writer& from, position* at, unsigned char** block_o) {
    // Copies, which the compiler can keep in registers.
    position q = *at;
    writer w = from;
    size_t i = *from_i;
    int r = QUICK_REACHED;
    const size_t unlimited = ~size_t(0);
    unsigned char* bo = nullptr;
    // Each block is classified a turn ahead, so that its first byte's
    // classes are at hand for the block before.
    byte_masks next = ops::classify(p + i);
    for (; i < fit && n - i > 64; i += 64) {
      bo = q.o;
      // (A shortcut for blocks without pairs, a fifth of them in the
      // manual pages, measured slower: its branch is hard to foresee.)
      byte_masks m = next;
      next = ops::classify(p + i + 64);
      uint64_t sjis = m.lead & ((m.trail >> 1) | (next.trail << 63));
      uint64_t euc = m.euc & ((m.euc >> 1) | (next.euc << 63));
      uint64_t lead, trail, before = q.own;
      own_pairs<writer>(sjis, euc, &q.own, &lead, &trail);
      q.o = w.block(p + i, m, ~0ULL, lead, trail, 64, q.o);
      uint64_t other = writer::GUESS == pass::SJIS_LINES ? euc & ~sjis
                                                         : sjis & ~euc;
      bool alike = q.carry == before && !(other & ~trail);
      // For EUC, every pair start must count: a line of EUC pairs that do
      // not is taken for Shift-JIS.
      bool against = writer::GUESS == pass::SJIS_LINES
                         ? m.esc
                         : m.esc | m.ss | (lead & ~m.eu1);
      if (writer::UTF8) {
        uint64_t clean = clean_starts<writer::GUESS>(w.origin, p + i);
        if (clean && !spoilt_here(clean, utf8_at(w.origin, p + i).bad, m.nl))
          against = true;
      }
      if (!alike || w.lost || against) {
        r = QUICK_NEEDS_CARE;
        break;
      }
      q.carry = q.own;
      uint64_t nl = m.nl;
      if (nl) {
        unsigned k = 64 - static_cast<unsigned>(__builtin_clzll(nl));
        q.line = i + k;
        if (writer::WRITES) q.line_o = bo + w.offset(k);
        if (writer::LIMIT != unlimited && q.line >= writer::LIMIT) {
          r = QUICK_RUN_FULL;
          break;
        }
      }
    }
    *block_o = bo;
    *at = q;
    from = w;
    *from_i = i;
    return r;
  }

  // The lines of p[0..n) as the writer's guess while they are judged so,
  // written by w; *s says where and why the sweep stopped.  -1 if a write
  // failed.
  //
  // A line that so far fits the guess, in blocks that show nothing against
  // it, needs no counts: its blocks are judged whole.  Only where a block
  // might hold a line of another kind, or a replacement, is the line in
  // progress counted from its start, and the lines that end in the block
  // judged one by one, until a line is back in step.
  template <class writer>
  static int lines_as(const unsigned char* p, size_t n, writer& w,
                      out_stream* out, int force_sjis, stop* s) {
    const int guess = writer::GUESS;
    line_counts c = pass::NO_COUNTS;
    bool counted = false;  // c holds the counts of the line in progress
    position at = {0, 0, 0, out->buf + out->len, out->buf + out->len};
    size_t line_lost = 0;
    // Every line before at.line is judged: its output is kept, and its
    // replacements counted.  The lines from the block's byte from to its
    // byte k are judged so, with the one in progress before them.
    auto accept = [&](size_t end, unsigned char* block_o, unsigned from,
                      unsigned k) {
      at.line = end;
      if (writer::WRITES) at.line_o = block_o + w.offset(k);
      lost_chars += line_lost;
      line_lost = 0;
      if (w.lost)
        lost_chars += static_cast<size_t>(
            ops::count(w.lost & bits_below(k) & ~bits_below(from)));
    };
    auto stop_at = [&](size_t end, int kind) {
      out->len = static_cast<size_t>(at.line_o - out->buf);
      *s = {at.line, end, kind};
      return 0;
    };
    for (size_t i = 0; i < n;) {
      size_t fit = n;
      if (writer::WRITES) {
        if (static_cast<size_t>(out->buf + out->cap - at.o) < writer::BLOCK_MAX) {
          // The lines before the one in progress go out; that one moves
          // to the front, unless it has grown too long to keep.
          size_t keep = static_cast<size_t>(at.o - at.line_o);
          if (keep > out->cap / 2 || keep + writer::BLOCK_MAX > out->cap)
            return stop_at(line_end(p, at.line, n), LONG_LINE);
          out->len = static_cast<size_t>(at.line_o - out->buf);
          if (out_flush(out) < 0) return -1;
          memmove(out->buf, at.line_o, keep);
          at.line_o = out->buf;
          at.o = at.line_o + keep;
        }
        size_t room = static_cast<size_t>(out->buf + out->cap - at.o);
        if (n - i > room / writer::BLOCK_MAX * 64)
          fit = i + room / writer::BLOCK_MAX * 64;
      }
      for (; i < fit; i += 64) {
        unsigned char* block_o = at.o;
        bool written = false;
        if (!counted) {
          int r = quick_blocks(p, n, &i, fit, w, &at, &block_o);
          if (r == QUICK_RUN_FULL) return stop_at(at.line, RUN_FULL);
          if (i >= fit) break;
          written = r == QUICK_NEEDS_CARE;
          if (!written) block_o = at.o;
          c = recount(p, n, at.line, i, writer::UTF8 ? w.origin : nullptr);
          counted = true;
        }
        size_t left = n - i;
        // Judged in full, and line by line.
        judged b = judge(p + i, left, &at.carry);
        utf8_masks u = {0, 0};
        if (writer::UTF8) {
          u = utf8_at(w.origin, p + i);
          u.bad &= b.valid;
          u.wide &= b.valid;
        }
        if (!written) {
          uint64_t lead, trail;
          own_pairs<writer>(b.sjis, b.euc, &at.own, &lead, &trail);
          at.o = w.block(p + i, b.m, b.valid, lead, trail,
                         left < 64 ? static_cast<unsigned>(left) : 64, at.o);
        }
        unsigned from = 0;
        for (uint64_t nl = b.nl; nl; nl &= nl - 1) {
          unsigned k = static_cast<unsigned>(__builtin_ctzll(nl)) + 1;
          uint64_t part = bits_below(k) & ~bits_below(from);
          count(&c, b, part);
          if (writer::UTF8 && (u.wide & part || c.wide) &&
              !(u.bad & part || c.bad))
            return stop_at(i + k, pass::UTF8_LINES);
          int kind = pass::legacy_kind(c, force_sjis);
          if (!fits(kind, guess)) return stop_at(i + k, kind);
          accept(i + k, block_o, from, k);
          from = k;
          c = pass::NO_COUNTS;
          if (at.line >= writer::LIMIT) return stop_at(at.line, RUN_FULL);
        }
        count(&c, b, ~bits_below(from));
        c.bad |= u.bad & ~bits_below(from);
        c.wide |= u.wide & ~bits_below(from);
        if (w.lost)
          line_lost += static_cast<size_t>(ops::count(w.lost & ~bits_below(from)));
        // The quick sweep takes no line that might still be UTF-8.
        counted = line_lost || !line_fits(guess, c, force_sjis) ||
                  (writer::UTF8 && c.wide && !c.bad);
      }
    }
    // A last line without its newline, judged so far by its blocks alone,
    // fits the guess.
    if (at.line < n && counted) {
      int kind = pass::legacy_kind(c, force_sjis);
      if (!fits(kind, guess)) return stop_at(n, kind);
    }
    out->len = static_cast<size_t>(at.o - out->buf);
    lost_chars += line_lost;
    *s = {n, n, pass::NONE};
    return 0;
  }

  // The lines from p on, as guess says, through the writer that suits the
  // guess and the output code; a run that is only judged is converted
  // here once the sweep has found where it ends.  Where utf8 is true, a
  // line of UTF-8 stops them too, in a text that begins at origin.
  template <bool utf8, class writer>
  static int lines_by(const unsigned char* p, size_t n, out_stream* out,
                      int force_sjis, stop* s, const unsigned char* origin) {
    reading<writer, utf8> w;
    w.origin = origin;
    return lines_as(p, n, w, out, force_sjis, s);
  }

  template <bool utf8>
  static int lines_from(const unsigned char* p, size_t n, int guess,
                        out_stream* out, int force_sjis, stop* s,
                        const unsigned char* origin) {
    if (guess == pass::SJIS_LINES) {
      switch (out_code) {
        case OUT_SJIS:
          if (lines_by<utf8, no_writer<pass::SJIS_LINES, ~size_t(0)>>(
                  p, n, out, force_sjis, s, origin) < 0)
            return -1;
          return out_write(out, p, s->at);
        case OUT_EUC:
          return lines_by<utf8, euc_writer>(p, n, out, force_sjis, s, origin);
        // ESC $ B, ESC ( J; ESC $ @, ESC ( H; ESC K, ESC H.
        case OUT_JIS83:
          return lines_by<utf8, jis_writer<0x42241B, 0x4A281B, 3>>(
              p, n, out, force_sjis, s, origin);
        case OUT_JIS78:
          return lines_by<utf8, jis_writer<0x40241B, 0x48281B, 3>>(
              p, n, out, force_sjis, s, origin);
        case OUT_UTF8:
          // Judged only, and converted once the run is found.
          if (lines_by<utf8, no_writer<pass::SJIS_LINES, pass::RUN_MAX>>(
                  p, n, out, force_sjis, s, origin) < 0)
            return -1;
          return s->at ? pass::flush(run{p, p + s->at, guess}, out, force_sjis)
                       : 0;
        default:
          return lines_by<utf8, jis_writer<0x4B1B, 0x481B, 2>>(
              p, n, out, force_sjis, s, origin);
      }
    }
    if (out_code == OUT_SJIS)
      return lines_by<utf8, sjis_writer<~size_t(0)>>(p, n, out, force_sjis, s,
                                                      origin);
    // EUC into the other codes goes through Shift-JIS in a second buffer,
    // written as the lines are judged, in runs short enough to be found
    // there still in the cache.  The buffer never needs to be flushed
    // (it has no descriptor): Shift-JIS is as long as the EUC it comes
    // from, a run stops at the first line end past RUN_MAX, and a line
    // that would fill the rest stops the sweep as too long first.
    const size_t cap = 4 * pass::RUN_MAX;
    out_stream mid = {-1, block_scratch(cap), 0, cap};
    // Into UTF-8, where the level expands forms, the writer takes the EUC
    // itself (see euc_pairs), and the buffer only counts.
    if constexpr (expands_forms<ops>(0)) {
      if (out_code == OUT_UTF8) {
        alignas(64) static uint64_t starts[cap / 64], strays[cap / 64];
        reading<euc_pairs, utf8> w;
        w.origin = origin;
        w.base = mid.buf;
        w.starts = starts;
        w.strays = strays;
        if (lines_as(p, n, w, &mid, force_sjis, s) < 0) return -1;
        if (!mid.len) return 0;
        uint64_t stray = 0;
        for (size_t k = 0; k < (mid.len + 63) / 64; ++k) stray |= strays[k];
        if (!stray) return pass::utf8::euc_pairs_to_utf8(p, mid.len, out, starts);
        return pass::flush(run{p, p + mid.len, pass::EUC_LINES}, out, force_sjis);
      }
    }
    if (lines_by<utf8, sjis_writer<pass::RUN_MAX>>(p, n, &mid, force_sjis, s,
                                                    origin) < 0)
      return -1;
    return mid.len ? pass::write_sjis(mid.buf, mid.len, out, p) : 0;
  }

  // The lines p[at..n) of a text that begins at p, the guess kept from
  // one call to the next; *done: where they end, or, where UTF-8 is read
  // (then they all end in a newline), where the first line of UTF-8
  // begins.  -1 if a write failed.
  template <bool utf8>
  static int lines_through(const unsigned char* p, size_t at, size_t n,
                           out_stream* out, int force_sjis, int* guess,
                           size_t* done) {
    for (size_t i = at; i < n;) {
      stop s;
      if (lines_from<utf8>(p + i, n - i, *guess, out, force_sjis, &s, p) < 0)
        return -1;
      const unsigned char* line = p + i + s.at;
      size_t len = s.end - s.at;
      i += s.end;
      switch (s.kind) {
        case pass::NONE:
        case RUN_FULL:
          break;
        case pass::UTF8_LINES:
          *done = i - len;
          return 0;
        case pass::EXACT_LINES:
          if (convert_exact(line, len, out, force_sjis) < 0) return -1;
          break;
        case LONG_LINE:
          // Judged first, then converted, by the passes that take a line
          // of any length through a buffer of any size.
          if (pass::convert(line, len, out, force_sjis) < 0) return -1;
          break;
        default:
          // Done again from its start under its own kind, which becomes
          // the guess for the lines after it.
          *guess = s.kind;
          i -= len;
          break;
      }
    }
    *done = n;
    return 0;
  }

  // The text p[0..n) of whole lines, no line read as UTF-8.
  static int convert(const unsigned char* p, size_t n, out_stream* out,
                     int force_sjis) {
    int guess = pass::SJIS_LINES;
    size_t done;
    return lines_through<false>(p, 0, n, out, force_sjis, &guess, &done);
  }
};

// The sweep where UTF-8 is read, in conv/block_utf8_sweep.h (included at
// the end, as it builds on the one above).
template <class ops>
struct utf8_sweep;

// The block converter of a level: the one sweep, unless lines may be read
// as UTF-8 (then the sweep over stretches of UTF-8 and of other lines).
template <class ops>
int convert_blocks(const unsigned char* p, size_t n, out_stream* out,
                   int force_sjis) {
  if (read_utf8 && !force_sjis)
    return utf8_sweep<ops>::convert(p, n, out, force_sjis);
  return sweep<ops>::convert(p, n, out, force_sjis);
}

// A level's entry points, each level's own (internal, as all here is).
template <class ops>
constexpr level_fns level_entries() {
  return {convert_blocks<ops>, passes<ops>::judged, passes<ops>::count_judged};
}

}  // namespace
}  // namespace sumi

#include "conv/block_utf8_sweep.h"

#endif
