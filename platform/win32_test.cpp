// The Windows console layer: text mode on every stream, the file-name
// rules and the directory search, and what the program makes of a raw
// command line.  Run under wine in a cross build, with code page 932.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expand/dirwalk.h"
#include "tests/run.h"
#include "tests/tree_support.h"

namespace sumi {
namespace {

using sumi_test::expand_in;
using sumi_test::make_tree;
using sumi_test::names;
using sumi_test::read_file;
using sumi_test::run_options;
using sumi_test::run_result;
using sumi_test::run_sumi;
using sumi_test::run_sumi_line;
using sumi_test::sorted;
using sumi_test::temp_dir;
using sumi_test::write_file;

// --- Text mode ----------------------------------------------------------

// Everything platform_read gives for the file, asking n bytes at a time.
std::string read_text(const std::string& path, size_t n) {
  int fd = platform_open_read(path.c_str());
  EXPECT_GE(fd, 0) << path;
  std::string text, buf(n, '\0');
  long got;
  while ((got = platform_read(fd, &buf[0], n)) > 0) text.append(buf, 0, got);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(platform_read(fd, &buf[0], n), 0);  // the end stays the end
  platform_close(fd);
  return text;
}

TEST(WinText, ReadingAtEveryReadSize) {
  std::string long_raw = std::string(65535, 'x') + "\r\n" + "y\r\n";
  std::string long_text = std::string(65535, 'x') + "\n" + "y\n";
  const struct {
    std::string raw, text;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\nb", "a\nb"},  // a bare newline is a newline
      {"\r\r\n", "\r\n"},  // only the CR right before LF goes
      {"a\rb\r", "a\rb\r"},  // a CR at the very end stays
      {"ab\x1A" "cd\r\n", "ab"},  // Ctrl-Z ends the input
      {"\x1A", ""},
      {"", ""},
      {"\x88\x9F\r\n\xB0\xA1\r\n", "\x88\x9F\n\xB0\xA1\n"},
      {std::string("a\0b\r\n", 5), std::string("a\0b\n", 4)},
      {long_raw, long_text},  // the CR is the last byte of a raw buffer
  };
  temp_dir d;
  for (const auto& c : cases) {
    write_file(d / "in", c.raw);
    for (size_t n : {1, 2, 3, 7, 4096, 200000})
      EXPECT_TRUE(read_text(d / "in", n) == c.text)
          << "read size " << n << " input of " << c.raw.size() << " bytes";
  }
}

// What platform_write puts into a file through descriptor fd.
std::string written_through(int fd, const std::vector<std::string>& pieces,
                            const std::string& path) {
  for (const auto& p : pieces)
    EXPECT_EQ(platform_write(fd, p.data(), p.size()), 0);
  _commit(fd);
  return read_file(path);
}

TEST(WinText, WritingNewlinesAsCrLf) {
  temp_dir d;
  std::string path = d / "out";
  int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                 0644);
  ASSERT_GE(fd, 0);
  std::string many(50000, '\n');  // more than one piece of output
  std::string many_crlf;
  for (int i = 0; i < 50000; ++i) many_crlf += "\r\n";
  EXPECT_TRUE(written_through(fd, {"a\nb", "\n", "\r\n", many}, path) ==
              "a\r\nb\r\n\r\r\n" + many_crlf);
  _close(fd);

  // The message stream: a line that already ends in CR LF keeps one CR.
  std::string msg = d / "msg";
  int m = _open(msg.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                0644);
  int saved = _dup(2);
  _dup2(m, 2);
  std::string got =
      written_through(2, {"xargs: ", "not enought mem\r", "\n", "x\n"}, msg);
  _dup2(saved, 2);
  _close(saved);
  _close(m);
  EXPECT_EQ(got, "xargs: not enought mem\r\nx\r\n");
}

TEST(WinText, FailuresAreReported) {
  temp_dir d;
  write_file(d / "f", "x");
  int fd = platform_open_read((d / "f").c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform_write(fd, "y\n", 2), -1);  // opened for reading only
  platform_close(fd);
  char buf[4];
  EXPECT_EQ(platform_read(1000, buf, sizeof buf), -1);
  EXPECT_EQ(platform_open_read((d / "missing").c_str()), -1);
  EXPECT_EQ(platform_open_read(d.path().c_str()), -1);  // a directory
}

// --- Inputs ---------------------------------------------------------------

// Standard output's own file is known by what it is, not by its name, and
// only while it has bytes left to read, those read ahead included; a pipe
// is no file, and its reads may pause.
TEST(WinInput, OwnOutputFileAndPipes) {
  temp_dir d;
  write_file(d / "f", "one\r\ntwo\r\n");
  write_file(d / "g", "one\r\ntwo\r\n");
  int out = _open((d / "f").c_str(), _O_WRONLY | _O_APPEND | _O_BINARY);
  int f = platform_open_read((d / "f").c_str());
  int g = platform_open_read((d / "g").c_str());
  ASSERT_TRUE(out >= 0 && f >= 0 && g >= 0);
  EXPECT_TRUE(platform_is_regular_file(f));
  EXPECT_TRUE(platform_reads_own_output(f, out));
  EXPECT_FALSE(platform_reads_own_output(g, out));
  char buf[64];
  EXPECT_EQ(platform_read(f, buf, 2), 2);  // the rest is read ahead
  EXPECT_TRUE(platform_reads_own_output(f, out));
  while (platform_read(f, buf, sizeof buf) > 0) {
  }
  EXPECT_FALSE(platform_reads_own_output(f, out));
  int p[2];
  ASSERT_EQ(_pipe(p, 4096, _O_BINARY), 0);
  EXPECT_FALSE(platform_is_regular_file(p[0]));
  EXPECT_FALSE(platform_reads_own_output(p[0], p[1]));
  for (int fd : {p[0], p[1], out}) _close(fd);
  platform_close(f);
  platform_close(g);

  // The same through cmd.exe's own redirection (which never opens one
  // file for both < and >>: that is a sharing violation).
  write_file(d / "t.bat", "@\"" + sumi_test::sumi_name() + "\" f >> f\r\n");
  char system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
  run_options o;
  o.cwd = d.path();
  o.program = std::string(system) + "\\cmd.exe";
  run_result r = run_sumi_line(" /c t.bat", o);
  EXPECT_EQ(r.err, sumi_test::sumi_name() + ": can't read `f'.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(d / "f"), "one\r\ntwo\r\n");
}

// --- File names and the directory search --------------------------------

TEST(WinNames, Rules) {
  EXPECT_EQ(file_names.chars, CHARS_SJIS);
  EXPECT_STREQ(file_names.separators, "\\/");
  EXPECT_TRUE(file_names.drive_prefix);
  EXPECT_TRUE(file_names.fold_case);
  EXPECT_FALSE(file_names.literal_if_exists);
  EXPECT_STREQ(file_names.current_dir, ".\\");
  EXPECT_NE(platform_command_tail(), nullptr);
}

struct WinExpand : ::testing::Test {
  temp_dir tree;
  names expand(const std::string& word) {
    auto e = expand_in(tree.path(), word);
    EXPECT_EQ(e.result, 0) << word;
    return sorted(e.names);
  }
  void set_attributes(const std::string& path, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesA((tree / path).c_str(), attributes));
  }
};

TEST_F(WinExpand, NamesAndTheTypedDirectoryInLowerCase) {
  make_tree(tree.path(), {"SRC/", "SRC/MAIN.C", "SRC/Util.c", "SRC/README",
                          "SRC/SUB/", "SRC/SUB/DEEP.C", "Top.C"});
  EXPECT_EQ(expand("SRC\\*.C"), (names{"src\\main.c", "src\\util.c"}));
  EXPECT_EQ(expand("Src/*.c"), (names{"src/main.c", "src/util.c"}));
  EXPECT_EQ(expand("S*\\Readme"), (names{"src\\readme"}));
  EXPECT_EQ(expand("*\\*.c"), (names{"src\\main.c", "src\\util.c"}));
  EXPECT_EQ(expand("SRC/*/*.C"), (names{"src/sub/deep.c"}));
  EXPECT_EQ(expand("*.c"), (names{"top.c"}));
  EXPECT_EQ(expand("SRC\\*"), (names{"src\\readme"}));  // no extension
}

TEST_F(WinExpand, OnlyOrdinaryVisibleFiles) {
  make_tree(tree.path(), {"vis.c", "hidden.c", "system.c", "dir.c/",
                          "dir.c/in.c", "sub/", "sub/x.c", "hdir/",
                          "hdir/y.c", ".dot/", ".dot/z.c", ".dot.c"});
  set_attributes("hidden.c", FILE_ATTRIBUTE_HIDDEN);
  set_attributes("system.c", FILE_ATTRIBUTE_SYSTEM);
  EXPECT_EQ(expand("*.c"), (names{"vis.c"}));
  EXPECT_EQ(expand("*.c\\*.c"), (names{"dir.c\\in.c"}));
  set_attributes("hdir", FILE_ATTRIBUTE_HIDDEN);
  if (!(GetFileAttributesA((tree / "hdir").c_str()) & FILE_ATTRIBUTE_HIDDEN))
    GTEST_SKIP() << "this file system keeps no hidden directories";
  EXPECT_EQ(expand("*\\*.c"), (names{"sub\\x.c"}));
}

// Shift-JIS names: a second byte 0x5C is no separator, "?" takes the whole
// character, and a second byte "A"-"Z" is not lowered.
TEST_F(WinExpand, ShiftJisNames) {
  const std::string hyo = "\x95\x5C";  // a second byte 0x5C
  const std::string so = "\x83\x5C";
  const std::string a = "\x83\x41";    // a second byte "A"
  ASSERT_TRUE(CreateDirectoryA((tree / hyo).c_str(), nullptr));
  write_file(tree / (hyo + "\\IN.TXT"), "in\n");
  write_file(tree / (so + ".TXT"), "so\n");
  write_file(tree / (a + "B.TXT"), "ab\n");
  EXPECT_EQ(expand(hyo + "\\*.txt"), (names{hyo + "\\in.txt"}));
  EXPECT_EQ(expand("*\\*.TXT"), (names{hyo + "\\in.txt"}));
  EXPECT_EQ(expand("?.txt"), (names{so + ".txt"}));
  EXPECT_EQ(expand("??.txt"), (names{a + "b.txt"}));
  EXPECT_EQ(expand("[" + so + "].*"), (names{so + ".txt"}));
}

TEST(WinFind, AttributesAndLevelsApart) {
  temp_dir tree;
  make_tree(tree.path(), {"d1/", "d1/f", "d2/", "d2/g", "file"});
  std::string spec = tree.path() + "\\*";
  names files, all;
  find_record rec = {};
  for (char* n = find_entry(spec.c_str(), FIND_FILES, &rec); n;
       n = find_entry(nullptr, 0, &rec)) {
    EXPECT_FALSE(rec.is_dir) << n;
    files.push_back(n);
  }
  EXPECT_EQ(rec.listing, nullptr);
  EXPECT_EQ(files, names{"file"});
  find_record outer = {};
  for (char* n = find_entry(spec.c_str(), FIND_DIRS, &outer); n;
       n = find_entry(nullptr, 0, &outer)) {
    std::string name = n;
    all.push_back(name);
    if (!outer.is_dir || name[0] == '.') continue;
    find_record inner = {};
    std::string sub = tree.path() + "\\" + name + "\\*.*";
    for (char* m = find_entry(sub.c_str(), FIND_FILES, &inner); m;
         m = find_entry(nullptr, 0, &inner))
      all.push_back(name + "\\" + m);
  }
  EXPECT_EQ(sorted(all),
            (names{".", "..", "d1", "d1\\f", "d2", "d2\\g", "file"}));
  find_record none = {};
  std::string missing = tree.path() + "\\nowhere\\*";
  EXPECT_EQ(find_entry(missing.c_str(), FIND_FILES, &none), nullptr);
  find_close(&none);
}

// --- The program on raw command lines -----------------------------------

// A tail of one word naming no file: the message shows the word as the
// program received it.
TEST(WinCommandLine, WordsAsTheTokenizerSplitsThem) {
  const struct {
    std::string tail, word;
  } cases[] = {
      {" 'a b'", "a b"},
      {" \"a 'b' c\"", "a 'b' c"},
      {" x\"y z\"w", "xy zw"},
      {" \"*.c\"", "*.c"},  // quoted: no wildcard
      {" it\\'s", "it's"},
      {" \"say \\\"hi\\\"\"", "say \"hi\""},
      {" a\\b", "a\\b"},
      {" \\{a,b}", "{a,b}"},
      {" ''", ""},
      {" \"open to the end  ", "open to the end"},
      {" *.zzz", "*.zzz"},  // no match: the word as typed
      {" \t x.txt \t\r", "x.txt"},
      {" \x83\x5C\"q r\"", "\x83\x5Cq r"},  // a second byte 0x5C escapes nothing
      {" \"\x83\x5C\"", "\x83\x5C"},         // nor before a closing quote
      {" [a-", "[a-"},
  };
  temp_dir d;
  for (const auto& c : cases) {
    run_options o;
    o.cwd = d.path();
    run_result r = run_sumi_line(c.tail, o);
    EXPECT_EQ(r.err, sumi_test::sumi_name() + ": can't open `" + c.word + "'.\n")
        << c.tail;
    EXPECT_EQ(r.status, 1) << c.tail;
  }
}

TEST(WinCommandLine, OptionsAndEmptyTails) {
  run_options o;
  o.input = "\xB0\xA1\n";
  for (const char* tail : {"", " ", " \t ", "\r"}) {
    run_result r = run_sumi_line(tail, o);
    EXPECT_EQ(r.out, "\x88\x9F\n") << tail;
    EXPECT_EQ(r.status, 0);
  }
  o.input = "\x88\x9F\n";
  run_result r = run_sumi_line(" \"-o\" 'euc'  ", o);
  EXPECT_EQ(r.out, "\xB0\xA1\n");
  EXPECT_EQ(r.err, "");
}

// The tail is taken whole: far beyond the 127 bytes of MS-DOS, the last
// word still arrives.
TEST(WinCommandLine, LongTailTakenWhole) {
  std::string tail;
  for (int i = 0; i < 400; ++i) tail += " -e";
  run_result r = run_sumi_line(tail + " \"last word\"");
  EXPECT_EQ(r.err, sumi_test::sumi_name() + ": can't open `last word'.\n");
}

// What the user types at the cmd.exe prompt reaches sumi unchanged: cmd
// neither splits nor expands it.
TEST(WinCommandLine, ThroughCmd) {
  temp_dir d;
  make_tree(d.path(), {"B.TXT", "a.txt"});
  write_file(d / "t.bat", "@\"" + sumi_test::sumi_name() +
                              "\" *.TXT \"x y\" it\\'s\r\n");
  char system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
  run_options o;
  o.cwd = d.path();
  o.program = std::string(system) + "\\cmd.exe";
  run_result r = run_sumi_line(" /c t.bat", o);
  EXPECT_EQ(r.out, "a.txt\nB.TXT\n");
  EXPECT_EQ(r.err, sumi_test::sumi_name() + ": can't open `x y'.\n");
  EXPECT_EQ(r.status, 1);
}

// Files hold their own names, so the output shows what was converted, in
// which order.
TEST(WinCommandLine, WildcardsExpandInTheCurrentDirectory) {
  temp_dir d;
  make_tree(d.path(), {"b.txt", "a.txt", "C.TXT", "a.c", "SRC/", "SRC/MAIN.C",
                       "SRC/x.h", "{a,b}.txt"});
  run_options o;
  o.cwd = d.path();
  EXPECT_EQ(run_sumi_line(" *.txt", o).out,
            "a.txt\nb.txt\nC.TXT\n{a,b}.txt\n");
  EXPECT_EQ(run_sumi_line(" {b,a}.txt a.c", o).out, "a.txt\nb.txt\na.c\n");
  EXPECT_EQ(run_sumi_line(" '{a,b}.txt'", o).out, "{a,b}.txt\n");
  EXPECT_EQ(run_sumi_line(" SRC\\*.C", o).out, "SRC/MAIN.C\n");
  // a drive prefix: the current directory of that drive
  std::string drive = d.path().substr(0, 2);
  EXPECT_EQ(run_sumi_line(" " + drive + "[ab].TXT", o).out, "a.txt\nb.txt\n");
  // NO_SORT: the order of the search, whatever it is
  o.env = {"XARGS=NO_SORT"};
  std::string out = run_sumi_line(" *.txt", o).out;
  names lines;
  for (size_t i = 0, nl; (nl = out.find('\n', i)) != std::string::npos;
       i = nl + 1)
    lines.push_back(out.substr(i, nl - i));
  EXPECT_EQ(sorted(lines), sorted({"a.txt", "b.txt", "C.TXT", "{a,b}.txt"}));
}

// Entry 0 is the program's path in lower case, however it was quoted.
TEST(WinCommandLine, ProgramNameWithSpaces) {
  temp_dir d;
  std::string dir = d / "My Tools";
  ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
  std::string exe = dir + "\\SUMI.EXE";
  ASSERT_TRUE(CopyFileA(sumi_test::sumi_name().c_str(), exe.c_str(), FALSE));
  run_options o;
  o.program = exe;
  run_result r = run_sumi_line(" missing", o);
  EXPECT_EQ(r.err, sumi_test::lowered(exe) + ": can't open `missing'.\n");
  // quotes in the middle of the name, as cmd.exe passes them on
  o.program = "\"" + d.path() + "\\My Tools\"\\sumi.exe";
  r = run_sumi_line("\t-x", o);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(": illegal option -- x\n"), std::string::npos) << r.err;
}

// --- Conversion in text mode --------------------------------------------

TEST(WinConvert, CrLfFileThroughEveryCodeAndBack) {
  temp_dir d;
  // Two kanji before the katakana, so that the EUC line, whose SS2 and
  // katakana count for Shift-JIS, is still read as EUC on the way back.
  const std::string sjis =
      "\x93\xFA\x96\x7B\x8C\xEA abc\r\n\x88\x9F\x88\x9Fx\xB1\r\n\r\nlast";
  const struct {
    const char* code;
    std::string out;
  } cases[] = {
      {"euc", "\xC6\xFC\xCB\xDC\xB8\xEC abc\r\n\xB0\xA1\xB0\xA1x\x8E\xB1\r\n\r\nlast"},
      {"jis83", "\x1B$BF|K\\8l\x1B(J abc\r\n\x1B$B0!0!\x1B(Jx\xB1\r\n\r\nlast"},
      {"jis78", "\x1B$@F|K\\8l\x1B(H abc\r\n\x1B$@0!0!\x1B(Hx\xB1\r\n\r\nlast"},
      {"pc", "\x1BKF|K\\8l\x1BH abc\r\n\x1BK0!0!\x1BHx\xB1\r\n\r\nlast"},
  };
  write_file(d / "in.txt", sjis);
  for (const auto& c : cases) {
    run_options o;
    o.binary = true;
    run_result there = run_sumi({"-o", c.code, d / "in.txt"}, o);
    EXPECT_TRUE(there.out == c.out) << c.code;
    EXPECT_EQ(there.status, 0);
    write_file(d / "there", there.out);
    run_result back = run_sumi({d / "there"}, o);
    EXPECT_TRUE(back.out == sjis) << c.code;
  }
}

TEST(WinConvert, CtrlZEndsEachInput) {
  temp_dir d;
  write_file(d / "a", "a\r\n\x1A" "after\r\n");
  run_options o;
  o.binary = true;
  o.input = "in\x1A" "rest";
  run_result r = run_sumi({d / "a", "-", d / "a"}, o);
  EXPECT_EQ(r.out, "a\r\nina\r\n");
  EXPECT_EQ(r.status, 0);
}

TEST(WinConvert, FailureAfterEarlierOutput) {
  temp_dir d;
  write_file(d / "a", "first\n");
  std::string prog = sumi_test::sumi_name();
  run_result r = run_sumi({d / "a", d / "missing", d / "a"});
  EXPECT_EQ(r.out, "first\n");
  EXPECT_EQ(r.err, prog + ": can't open `" + (d / "missing") + "'.\n");
  // a directory does not open for reading
  r = run_sumi({d / "a", d.path(), d / "a"});
  EXPECT_EQ(r.out, "first\n");
  EXPECT_EQ(r.err, prog + ": can't open `" + d.path() + "'.\n");
  EXPECT_EQ(r.status, 1);
}

// A file read through text mode cannot be read twice, so lines too long to
// hold go by way of a scratch file in TMP, which is gone afterwards: each
// is judged whole (the EUC line stays EUC), its CR LF and lone CR as text
// mode reads them, and Ctrl-Z still ends the input.
TEST(WinConvert, LongLinesByWayOfAScratchFile) {
  temp_dir d, scratch;
  std::string sjis, sjis_euc, euc;
  for (int i = 0; i < 300000; ++i) {  // 1.2 MB each
    sjis += "\x88\x9F" "ab";
    sjis_euc += "\xB0\xA1" "ab";
    euc += i % 1000 == 5 ? "\r" "ab\xB0\xA1" : "ab\xB0\xA1";
  }
  write_file(d / "in", sjis + "\r\n" + euc + "\r\nshort\r\n" + sjis + "\x1A" + euc);
  run_options o;
  o.binary = true;
  o.env = {"TMP=" + scratch.path(), "TEMP=" + scratch.path()};
  run_result r = run_sumi({"-o", "euc", d / "in"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.size(), 2 * sjis.size() + euc.size() + 11);
  EXPECT_TRUE(r.out == sjis_euc + "\r\n" + euc + "\r\nshort\r\n" + sjis_euc);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << "a scratch file was left behind";
}

}  // namespace
}  // namespace sumi
