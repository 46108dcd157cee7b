// How input is cut into reads must never show in the output: the same
// input read 1, 2, 3, ... bytes at a time gives the same bytes, and those
// are the bytes of converting it line by line.  (POSIX: the inputs hold
// CR LF and Ctrl-Z, which a text mode would change on the way in.)
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

#include "conv/block.h"
#include "conv/driver.h"
#include "conv/inplace.h"
#include "conv/kanji.h"
#include "gtest/gtest.h"
#include "platform/platform.h"
#include "tests/run.h"
#include "tests/support.h"

namespace sumi {
namespace {

using sumi_test::hex;
using sumi_test::settings_guard;
using sumi_test::sjis_char;

const size_t READ_SIZES[] = {1, 2, 3, 7, 63, 64, 65, 511, 512, 4096, 0};

// convert_stream on the file in, read size bytes at a time (0: the
// driver's own size).
std::string convert_file(const std::string& in, size_t size) {
  settings_guard keep;
  if (size) read_size = size;
  int fd = platform_open_read(in.c_str());
  if (fd < 0) return "(cannot open)";
  std::string out = sumi_test::written_to_file([&](int out_fd) {
    std_out.fd = out_fd;
    convert_stream(fd, "in");
  });
  platform_close(fd);
  return out;
}

// convert_stream on bytes that come through a pipe, read size bytes at a
// time: an input that cannot be read twice.
std::string convert_piped(const std::string& in, size_t size) {
  settings_guard keep;
  if (size) read_size = size;
  int ends[2];
  if (pipe(ends) != 0) return "(no pipe)";
  std::thread feed([&] {
    for (size_t at = 0; at < in.size();) {
      ssize_t w = write(ends[1], in.data() + at, in.size() - at);
      if (w <= 0) break;
      at += static_cast<size_t>(w);
    }
    close(ends[1]);
  });
  std::string out = sumi_test::written_to_file([&](int out_fd) {
    std_out.fd = out_fd;
    convert_stream(ends[0], "in");
  });
  feed.join();
  close(ends[0]);
  return out;
}

// convert_in_place on the file f, as a run of sumi -i does it: what it
// says, and whether f is still the file it was (the same inode).
struct in_place_run {
  std::string err;
  bool untouched;
};

in_place_run convert_in_place_here(const std::string& f) {
  struct stat before, after;
  if (stat(f.c_str(), &before) != 0) return {"(no file)", false};
  std::string err = sumi_test::written_to_descriptor(2, [&] {
    in_place = 1;
    convert_in_place(f.c_str());
    finish_in_place();
    in_place = 0;
  });
  bool same = stat(f.c_str(), &after) == 0 && after.st_ino == before.st_ino;
  return {err, same};
}

// The entries of a directory, but for "." and "..".
int entries(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

// Lines of every kind the converter tells apart: random bytes (NUL, ESC
// sequences, CR and half-finished pairs among them), Shift-JIS, EUC and
// JIS lines, empty lines, and a sample line with a pad line before it,
// repeated with a period that shares no factor with any read size tried,
// so that for each of them a read boundary falls at every offset of the
// sample.
std::string mixed_input() {
  std::mt19937 rng(5);
  auto pick = [&](unsigned lo, unsigned hi) {
    return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
  };
  std::string s;
  const char* seq[] = {"\x1B$B", "\x1B$@", "\x1BK", "\x1B(J", "\x1B(H",
                       "\x1B(B", "\x1BH", "\x1B$", "\x1B("};
  for (int i = 0; i < 300; ++i) {
    unsigned n = pick(0, 200);
    for (unsigned k = 0; k < n; ++k) {
      unsigned what = pick(0, 9);
      if (what == 0) s += seq[pick(0, 8)];
      else if (what <= 2) s += sjis_char(pick(0x21, 0x7E), pick(0x21, 0x7E));
      else if (what <= 4) s += {static_cast<char>(pick(0xA1, 0xFE)),
                                static_cast<char>(pick(0xA1, 0xFE))};
      else s += static_cast<char>(pick(0, 255));
    }
    s += '\n';
  }
  std::string sample = "ab" + sjis_char(0x30, 0x21) + "\x1B$B\x30\x21\x1B(B" +
                       "\xB0\xA1\xB0\xA2" + sjis_char(0x50, 0x21) + "\r\n";
  const size_t period = 389;  // prime
  std::string pad(period - sample.size() - 1, 'x');
  for (size_t k = 0; k < 512; ++k) s += pad + '\n' + sample;
  s += "\n\n" + sample.substr(0, 9);  // a last line without newline
  return s;
}

TEST(Chunking, ReadSizeNeverChangesOutput) {
  sumi_test::temp_dir dir;
  std::string input = mixed_input();
  sumi_test::write_file(dir / "in", input);
  for (int force = 0; force <= 1; ++force) {
    for (int code = OUT_SJIS; code <= OUT_NEC; ++code) {
      settings_guard keep;
      out_code = code;
      force_sjis = force;
      std::string expected = sumi_test::convert_text(input, code, force);
      for (size_t size : READ_SIZES)
        ASSERT_TRUE(convert_file(dir / "in", size) == expected)
            << "read size " << size << " code " << code << " -e " << force;
    }
  }
}

// Lines longer than a read, and longer than the default read, so that the
// buffer has to grow under a line that is still arriving; and NUL bytes,
// which end nothing.
TEST(Chunking, LongLinesAcrossEveryReadSize) {
  sumi_test::temp_dir dir;
  std::string kanji;
  for (unsigned i = 0; i < 150000; ++i)
    kanji += sjis_char(0x21 + i % 94, 0x21 + i / 94 % 94);
  std::string euc_line;
  for (unsigned i = 0; i < 3000; ++i)
    euc_line += {static_cast<char>(0xB0 + i % 32), static_cast<char>(0xA1 + i % 94)};
  std::string input = "short\n" + kanji + "\n" + euc_line + '\n' +
                      std::string(5000, '\0') + "\n" + kanji.substr(0, 4097);
  sumi_test::write_file(dir / "in", input);
  for (int code : {OUT_SJIS, OUT_EUC, OUT_JIS83}) {
    settings_guard keep;
    out_code = code;
    std::string expected = sumi_test::convert_text(input, code, 0);
    for (size_t size : {size_t(1), size_t(7), size_t(65), size_t(4096), size_t(0)})
      ASSERT_TRUE(convert_file(dir / "in", size) == expected)
          << "read size " << size << " code " << code;
  }
}

// A line longer than the driver holds is converted in pieces (with -e,
// or from a file it can read twice to judge the line first): a piece may
// end inside a pair, a shift sequence or a kanji run, and the state goes
// on into the next.  With the limit down to a few bytes every boundary is
// tried, and the bytes must be those of converting whole lines.
TEST(Chunking, LinesLongerThanHeldGoInPieces) {
  sumi_test::temp_dir dir;
  std::string line;
  const char* parts[] = {"\x1B$B\x30\x21\x30", "\x22\x1B(B", "ab",
                         "\x88\x9F", "\x88", "\xFA\x40", "\x1B(I\x31\x32",
                         "\x1B", "(J", "\xB1", "\x0D\x1A"};
  for (unsigned i = 0; i < 400; ++i) line += parts[i * 7 % 11];
  std::string euc;
  for (unsigned i = 0; i < 300; ++i)
    euc += i % 50 == 7 ? "\x8F\xB0\xA1" : i % 50 == 9 ? "\x8E\xB1" : "\xB0\xA1";
  std::string input = line + "\n" + euc + "\nshort\n" + euc + line + euc;
  sumi_test::write_file(dir / "in", input);
  for (int force = 0; force <= 1; ++force) {
    for (int code : {OUT_SJIS, OUT_EUC, OUT_JIS83}) {
      settings_guard keep;
      out_code = code;
      force_sjis = force;
      std::string expected = sumi_test::convert_text(input, code, force);
      for (size_t longest : {1, 2, 3, 64, 1000}) {
        long_line = longest;
        for (size_t size : {1, 2, 3, 7, 65, 4096})
          ASSERT_TRUE(convert_file(dir / "in", size) == expected)
              << "longest " << longest << " read size " << size << " code "
              << code << " -e " << force;
      }
    }
  }
}

// The same for lines read as UTF-8: a piece may end inside a sequence,
// the check that decides the line goes across pieces, and a byte-order
// mark at the start is still dropped on the way into another code.
TEST(Chunking, LongUtf8LinesGoInPieces) {
  sumi_test::temp_dir dir;
  std::string utf8;
  const char* chars[] = {"\xE6\x97\xA5", "a", "\xC3\xA9", "\xF0\x9F\x98\x80",
                         "\xEF\xBD\xB1", "\x1B$B"};
  for (unsigned i = 0; i < 500; ++i) utf8 += chars[i * 5 % 6];
  std::string broken = utf8.substr(0, 700) + "\xE6\x97" + utf8.substr(700);
  std::string lines = broken + "\n" + utf8 + "\nshort\n" + utf8;
  // The mark makes a first line of ASCII after it UTF-8 as well.
  for (const std::string& first : {utf8, std::string("\x1B$B0!\x1B(B")}) {
    sumi_test::write_file(dir / "in", "\xEF\xBB\xBF" + first + "\n" + lines);
    for (int code : {OUT_SJIS, OUT_EUC, OUT_UTF8}) {
      settings_guard keep;
      read_utf8 = 1;
      out_code = code;
      // The whole text as the driver converts it with lines held whole.
      std::string expected = convert_file(dir / "in", 0);
      for (size_t longest : {1, 2, 3, 64, 1000}) {
        long_line = longest;
        for (size_t size : {1, 2, 3, 7, 65, 4096})
          ASSERT_TRUE(convert_file(dir / "in", size) == expected)
              << "longest " << longest << " read size " << size << " code "
              << code << " first line " << hex(first.substr(0, 8));
      }
    }
  }
}

// Long lines without shift sequences go through the block converter in
// stretches that end after a byte below 0x40, and through the plain one
// wherever it carries a state from one stretch into the next: as a kanji
// run shifted in crosses them, in a stretch with a single shift of EUC,
// and where no byte below 0x40 comes for longer than a stretch.  The
// bytes, and the count of characters that had no form, are those of the
// lines held whole, in every code, every level, with -e, and with UTF-8
// read.
TEST(Chunking, LongLinesInStretchesOfBothConverters) {
  sumi_test::temp_dir dir;
  std::string sjis;
  for (unsigned i = 0; i < 900; ++i) {
    sjis += sjis_char(0x21 + i % 94, 0x21 + i * 7 % 94);
    if (i % 3 == 0) sjis += "\xB1";       // half-width katakana
    if (i % 11 == 0) sjis += " 12, ab";  // bytes below 0x40, and after a pair
    if (i % 97 == 0) sjis += "\xF0\x40";  // no JIS form
  }
  std::string kanji;  // nothing below 0x40 for longer than a stretch
  while (kanji.size() < 70000)
    kanji += sjis_char(0x30, 0x21 + kanji.size() / 2 % 94);
  // Spaces inside kanji shifted in, and a pair that begins with 0x21.
  std::string shifted = " \x1B$B\x30\x21 \x21\x30\x30\x22\x1B(B ";
  std::string often;  // the plain converter now and then
  for (unsigned i = 0; i < 600; ++i)
    often += sjis_char(0x21 + i % 94, 0x50) + (i % 5 == 0 ? shifted : " x");
  std::string euc;
  for (unsigned i = 0; i < 2000; ++i) {
    euc += {static_cast<char>(0xB0 + i % 32), static_cast<char>(0xA1 + i % 94)};
    if (i % 13 == 0) euc += "-1 ";
    if (i == 1500) euc += "\x8E\xB1";  // a single shift in one stretch only
  }
  std::string utf8;
  const char* chars[] = {"\xE6\x97\xA5", "\xEF\xBD\xB1 ", "\xC3\xA9",
                         "\xE3\x81\x82", "\xE3\x81\x82"};
  for (unsigned i = 0; i < 1500; ++i) utf8 += chars[i % 5];
  // Longer than a read without a byte below 0x40, where the checks that
  // judge the line go one byte at a time and stop apart.
  for (unsigned i = 0; i < 300; ++i) utf8.insert(990, "\xE3\x81\x82");
  std::string input = sjis + "\n" + sjis + shifted + sjis + "\n" + euc + "\n" +
                      utf8 + "\n" + utf8 + shifted + utf8 + "\n" + kanji + " " +
                      sjis + kanji + "\n" + often + "\n" + sjis + "\x88";
  sumi_test::write_file(dir / "in", input);
  // What the driver writes and says with lines held whole, and in pieces.
  auto converted = [&](size_t size) {
    std::string out;
    std::string err = sumi_test::written_to_descriptor(
        2, [&] { out = convert_file(dir / "in", size); });
    return out + "\n--\n" + err;
  };
  for (int level : sumi_test::simd_levels()) {
    for (int utf8_read = 0; utf8_read <= 1; ++utf8_read) {
      for (int force = 0; force <= 1; ++force) {
        for (int code : {OUT_SJIS, OUT_EUC, OUT_JIS83, OUT_NEC, OUT_UTF8}) {
          if (code == OUT_UTF8 && !utf8_read) continue;
          settings_guard keep;
          set_simd_level(level);
          read_utf8 = utf8_read;
          force_sjis = force;
          out_code = code;
          std::string expected = converted(0);
          for (size_t longest : {64, 5000}) {
            long_line = longest;
            for (size_t size : {65, 4096, 0})
              ASSERT_TRUE(converted(size) == expected)
                  << simd_level_name(level) << " longest " << longest
                  << " read size " << size << " code " << code << " -e "
                  << force << " UTF-8 " << utf8_read;
          }
        }
      }
    }
  }
}

// From a pipe, which cannot be read twice, a line longer than held goes
// by way of a scratch file in TMPDIR, which is gone afterwards; where none
// can be made, the line is held whole.  Either way the bytes are those of
// a file's lines held whole: shift sequences and single shifts across
// reads, UTF-8 and its mark, and a last line without a newline.
TEST(Chunking, LongLinesFromAPipe) {
  sumi_test::temp_dir dir, scratch;
  std::string mixed;
  const char* parts[] = {"\x1B$B\x30\x21\x30", "\x22\x1B(B", "ab",
                         "\x88\x9F", "\x88", "\xFA\x40", "\x1B(I\x31\x32",
                         "\x1B", "(J", "\xB1", "\x0D\x1A", "\x8E\xB1"};
  for (unsigned i = 0; i < 400; ++i) mixed += parts[i * 7 % 12];
  std::string euc;
  for (unsigned i = 0; i < 300; ++i) euc += i % 50 == 7 ? "\x8F\xB0\xA1" : "\xB0\xA1";
  std::string utf8;
  const char* chars[] = {"\xE6\x97\xA5", "a", "\xC3\xA9", "\xEF\xBD\xB1"};
  for (unsigned i = 0; i < 500; ++i) utf8 += chars[i * 3 % 4];
  const std::string inputs[] = {
      mixed + "\n" + euc + "\nshort\n" + utf8 + "\n" + euc + mixed + euc,
      "\xEF\xBB\xBF" + utf8 + "\n" + mixed + "\n" + utf8};
  const char* saved = getenv("TMPDIR");
  std::string was = saved ? saved : "";
  for (const std::string& input : inputs) {
    sumi_test::write_file(dir / "in", input);
    for (int code : {OUT_SJIS, OUT_EUC, OUT_JIS83, OUT_UTF8}) {
      for (int utf8_read = 0; utf8_read <= 1; ++utf8_read) {
        if (code == OUT_UTF8 && !utf8_read) continue;
        settings_guard keep;
        out_code = code;
        read_utf8 = utf8_read;
        // The bytes, and the count of characters that had no form.
        auto converted = [&](bool piped, size_t size) {
          std::string out;
          std::string err = sumi_test::written_to_descriptor(2, [&] {
            out = piped ? convert_piped(input, size) : convert_file(dir / "in", 0);
          });
          return out + "\n--\n" + err;
        };
        std::string expected = converted(false, 0);
        for (const std::string& tmp : {scratch.path(), dir / "missing"}) {
          setenv("TMPDIR", tmp.c_str(), 1);
          for (size_t longest : {1, 64, 1000}) {
            long_line = longest;
            for (size_t size : {1, 7, 65, 4096})
              ASSERT_TRUE(converted(true, size) == expected)
                  << "longest " << longest << " read size " << size
                  << " code " << code << " UTF-8 " << utf8_read
                  << " TMPDIR " << tmp;
          }
        }
      }
    }
  }
  if (saved) setenv("TMPDIR", was.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(entries(scratch.path()), 0);
}

// In place, the pieces of a long line are compared with the file's own
// bytes as whole lines are: the file gets the bytes of the conversion to
// standard output, and one that the conversion leaves as it was keeps its
// inode, wherever reads end (in the middle of a kanji run, say, where the
// plain converter would hold back a byte of its output).
TEST(Chunking, LongLinesInPlace) {
  sumi_test::temp_dir dir;
  std::string mixed;
  const char* parts[] = {"\x1B$B\x30\x21\x30", "\x22\x1B(B", "ab", "\x88\x9F",
                         "\x88", "\xFA\x40", "\x1B(I\x31\x32", "\xB1", "\x0D"};
  for (unsigned i = 0; i < 400; ++i) mixed += parts[i * 7 % 9];
  std::string euc;  // EUC into EUC: as it was
  for (unsigned i = 0; i < 3000; ++i) {
    euc += {static_cast<char>(0xB0 + i % 32), static_cast<char>(0xA1 + i * 7 % 94)};
    if (i % 37 == 0) euc += ' ';
    if (i % 101 == 0) euc += "\x8E\xB1";
  }
  euc = euc + "\n" + euc.substr(0, 300) + "\n" + euc;
  std::string utf8;  // UTF-8 into UTF-8: as it was
  for (unsigned i = 0; i < 700; ++i) utf8 += i % 9 ? "\xE6\x97\xA5" : " a";
  utf8 = "\xEF\xBB\xBF" + utf8 + "\n" + utf8;
  const struct {
    const std::string* text;
    int code, utf8_read;
    bool unchanged;
  } cases[] = {
      {&mixed, OUT_EUC, 0, false},   {&mixed, OUT_JIS83, 0, false},
      {&mixed, OUT_UTF8, 1, false},  {&euc, OUT_EUC, 0, true},
      {&euc, OUT_SJIS, 0, false},    {&utf8, OUT_UTF8, 1, true},
      {&utf8, OUT_SJIS, 1, false},
  };
  for (const auto& c : cases) {
    settings_guard keep;
    out_code = c.code;
    read_utf8 = c.utf8_read;
    sumi_test::write_file(dir / "in", *c.text);
    std::string expected;
    std::string said = sumi_test::written_to_descriptor(
        2, [&] { expected = convert_file(dir / "in", 0); });
    ASSERT_EQ(expected == *c.text, c.unchanged);
    for (size_t longest : {1, 64, 1000}) {
      long_line = longest;
      for (size_t size : {1, 7, 65, 4096}) {
        read_size = size;
        std::string f = dir / "f";
        sumi_test::write_file(f, *c.text);
        in_place_run r = convert_in_place_here(f);
        std::string label = "code " + std::to_string(c.code) + " longest " +
                            std::to_string(longest) + " read size " +
                            std::to_string(size);
        ASSERT_TRUE(sumi_test::read_file(f) == expected) << label;
        size_t at = said.find("`in'");
        EXPECT_EQ(r.err, at == std::string::npos
                           ? said
                           : said.substr(0, at) + "`" + f + "'" + said.substr(at + 4))
            << label;
        EXPECT_EQ(r.untouched, c.unchanged) << label;
      }
    }
  }
}

// In place, a long line the conversion leaves as it was may go on for more
// than a stretch with no byte the converters could end a piece at: a run of
// letters, JIS kanji with words between them but no spaces, EUC kanji and
// kana.  It is still left untouched, with no output held back behind the
// bytes it is compared with at the end of such a piece (a file with a
// second name would be refused).
TEST(Chunking, LongRunsWithoutACutInPlace) {
  sumi_test::temp_dir dir;
  std::string letters(200 * 1000, 'q');
  std::string jis, euc;
  while (jis.size() < 200 * 1000) jis += "\x1B$B\x30\x21\x30\x22\x1B(JLinux";
  while (euc.size() < 200 * 1000) euc += "\xB0\xA1\xC6\xFC\x8E\xB1";
  const struct {
    std::string text;
    int code;
  } cases[] = {
      {letters + "\n", OUT_EUC}, {letters + "\n", OUT_JIS83},
      {jis + "\n" + jis, OUT_JIS83}, {euc + "\n" + euc, OUT_EUC},
  };
  for (const auto& c : cases) {
    for (size_t size : {4096, 100 * 1000}) {
      settings_guard keep;
      out_code = c.code;
      long_line = 1000;
      read_size = size;
      std::string f = dir / "f";
      sumi_test::write_file(f, c.text);
      ASSERT_TRUE(convert_file(f, 0) == c.text);
      in_place_run r = convert_in_place_here(f);
      std::string label = "code " + std::to_string(c.code) + " read size " +
                          std::to_string(size) + " starting " + hex(c.text.substr(0, 8));
      EXPECT_EQ(r.err, "") << label;
      EXPECT_TRUE(sumi_test::read_file(f) == c.text) << label;
      EXPECT_TRUE(r.untouched) << label;
    }
  }
}

}  // namespace
}  // namespace sumi
