#!/usr/bin/env python3
"""Writes conv/cp932_table.cpp: the Shift-JIS <-> Unicode table of sumi.

    python3 conv/cp932_table.py > conv/cp932_table.cpp

The mapping is code page 932's, read from Python's cp932 codec, with these
choices on top of it:

- Decoding: every double-byte code the codec maps, and nothing else.  The
  user-defined area (leads 0xF0-0xF9) is private use U+E000-U+E757.  The
  single bytes are not in the table (ASCII is itself, 0x80 is U+0080, the
  half-width katakana 0xA1-0xDF are U+FF61-U+FF9F); 0xA0 and 0xFD-0xFF,
  which the codec reads as private use U+F8F0-U+F8F3, have no Unicode form.
- Encoding: every code point a code decodes to, plus the other variant of
  the characters that Unix and Windows tables read differently (U+301C,
  U+2016, U+2212, U+00A2, U+00A3, U+00AC, U+2014), U+00A5 to 0x5C and U+203E
  to 0x7E.  Where a character has two or three codes, the IBM extension
  (leads 0xFA-0xFC) wins over NEC's copy of it (leads 0xED-0xEE); otherwise
  the lowest code wins (JIS X 0208 row 2 over NEC row 13, row 13 over the IBM
  extension).  This is what the C library's CP932 converter writes, so text
  converted by either comes out the same.

The script checks its result against the codec and stops on any surprise,
so a change in the codec cannot slip into the table unnoticed.
"""

import sys

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))
# Trail columns of the decode table: 0x40-0xFF, so that a trail byte is
# looked up with one subtraction and one comparison.
TRAIL_BASE, TRAIL_COLUMNS = 0x40, 0xC0

# The codes where tables made for Unix and for Windows part ways; sumi reads
# them as code page 932 does, and writes both variants to them.
DISPUTED = {
    0x8160: (0xFF5E, 0x301C),  # FULLWIDTH TILDE / WAVE DASH
    0x8161: (0x2225, 0x2016),  # PARALLEL TO / DOUBLE VERTICAL LINE
    0x817C: (0xFF0D, 0x2212),  # FULLWIDTH HYPHEN-MINUS / MINUS SIGN
    0x8191: (0xFFE0, 0x00A2),  # FULLWIDTH CENT SIGN / CENT SIGN
    0x8192: (0xFFE1, 0x00A3),  # FULLWIDTH POUND SIGN / POUND SIGN
    0x81CA: (0xFFE2, 0x00AC),  # FULLWIDTH NOT SIGN / NOT SIGN
}
# Encoding only: the JIS-Roman readings of 0x5C and 0x7E, and EM DASH, which
# Unix tables give for 0x815C (code page 932 reads it as HORIZONTAL BAR).
ONE_WAY = {0x00A5: 0x5C, 0x203E: 0x7E, 0x2014: 0x815C}


def fail(message):
    sys.exit("cp932_table.py: " + message)


def decode_pair(code):
    try:
        s = bytes([code >> 8, code & 0xFF]).decode("cp932")
    except UnicodeDecodeError:
        return 0
    return ord(s) if len(s) == 1 else 0


def codec_encodes(cp):
    try:
        return chr(cp).encode("cp932")
    except UnicodeEncodeError:
        return None


def build_decode():
    decode = {}
    for lead in LEADS:
        for trail in TRAILS:
            code = lead << 8 | trail
            cp = decode_pair(code)
            if 0xF0 <= lead <= 0xF9:
                user = 0xE000 + (lead - 0xF0) * 188 + TRAILS.index(trail)
                if cp != user:
                    fail("user-defined %04X is not U+%04X" % (code, user))
            if cp:
                if cp > 0xFFFF or 0xD800 <= cp <= 0xDFFF:
                    fail("%04X decodes outside the BMP's characters" % code)
                decode[code] = cp
    for code, (cp, _) in DISPUTED.items():
        if decode.get(code) != cp:
            fail("disputed code %04X is not U+%04X" % (code, cp))
    if len(decode) != 9604:
        fail("expected 9604 double-byte codes, found %d" % len(decode))
    return decode


def preferred(codes):
    ibm = [c for c in codes if c >> 8 not in (0xED, 0xEE)]
    return min(ibm or codes)


def build_encode(decode):
    by_cp = {}
    for code, cp in decode.items():
        by_cp.setdefault(cp, []).append(code)
    encode = {cp: preferred(codes) for cp, codes in by_cp.items()}
    encode.update({cp: cp for cp in range(1, 0x81)})
    encode.update({0xFF61 + k: 0xA1 + k for k in range(0x3F)})
    for code, (_, other) in DISPUTED.items():
        encode[other] = code
    for cp, code in ONE_WAY.items():
        if cp in encode:
            fail("U+%04X already has a code" % cp)
        encode[cp] = code
    # Where the codec writes another code than the table, it has to be one
    # of the choices above.
    for cp in range(0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        b = codec_encodes(cp)
        want = encode.get(cp)
        got = None if b is None else int.from_bytes(b, "big")
        if got == want or cp == 0:
            continue
        if cp in ONE_WAY and got is None:
            continue
        if 0xF8F0 <= cp <= 0xF8F3 and want is None:
            continue
        if want is not None and got is not None and decode.get(got) == cp \
                and got >> 8 in (0xED, 0xEE) and want >> 8 >= 0xFA:
            continue
        fail("U+%04X: codec writes %s, table %s" % (cp, got, want))
    return encode


def rows(values, per_line, width, first=None):
    """Lines of per_line values; with first, each line ends with the code of
    its first value, so that any entry can be found by eye."""
    out = []
    for i in range(0, len(values), per_line):
        chunk = values[i:i + per_line]
        line = "    " + " ".join("0x%0*X," % (width, v) for v in chunk)
        if first is not None:
            line += "  // %s" % first(i)
        out.append(line)
    return out


def main():
    decode = build_decode()
    encode = build_encode(decode)

    lead_rows = [0] * 256
    for i, lead in enumerate(LEADS):
        lead_rows[lead] = i + 1
    decode_rows = [[0] * TRAIL_COLUMNS]
    for lead in LEADS:
        decode_rows.append([decode.get(lead << 8 | (TRAIL_BASE + t), 0)
                            for t in range(TRAIL_COLUMNS)])

    pages = sorted({cp >> 8 for cp in encode})
    page_of = [0] * 256
    encode_pages = [[0] * 256]
    for p in pages:
        page_of[p] = len(encode_pages)
        encode_pages.append([encode.get(p << 8 | k, 0) for k in range(256)])
    if len(encode_pages) > 256:
        fail("too many pages for a byte index")

    w = sys.stdout.write
    w("// Generated by conv/cp932_table.py from Python's cp932 codec; do not\n"
      "// edit.  To regenerate:\n"
      "//     python3 conv/cp932_table.py > conv/cp932_table.cpp\n"
      "// %d double-byte codes decoded, %d code points encoded.\n"
      % (len(decode), len(encode)))
    w('#include "conv/utf8.h"\n\nnamespace sumi {\n\n')
    w("const unsigned char sjis_lead_rows[256] = {\n")
    w("\n".join(rows(lead_rows, 12, 2)) + "\n};\n\n")
    w("const unsigned short sjis_unicode[%d][%d] = {\n"
      % (len(decode_rows), TRAIL_COLUMNS))
    for i, row in enumerate(decode_rows):
        w("  {  // %s\n" % ("no lead byte" if i == 0
                            else "lead 0x%02X" % LEADS[i - 1]))
        label = None if i == 0 else (
            lambda t, lead=LEADS[i - 1]: "0x%02X%02X" % (lead, TRAIL_BASE + t))
        w("\n".join(rows(row, 8, 4, label)) + "\n  },\n")
    w("};\n\n")
    w("const unsigned char unicode_pages[256] = {\n")
    w("\n".join(rows(page_of, 12, 2)) + "\n};\n\n")
    w("const unsigned short unicode_sjis[%d][256] = {\n" % len(encode_pages))
    for i, page in enumerate(encode_pages):
        w("  {  // %s\n" % ("no code" if i == 0
                            else "U+%04X" % (pages[i - 1] << 8)))
        label = None if i == 0 else (
            lambda k, p=pages[i - 1]: "U+%04X" % (p << 8 | k))
        w("\n".join(rows(page, 8, 4, label)) + "\n  },\n")
    w("};\n\n}  // namespace sumi\n")


if __name__ == "__main__":
    main()
