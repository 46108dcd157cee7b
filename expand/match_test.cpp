#include "expand/match.h"

#include <gtest/gtest.h>

#include <string>

#include "common/bytes.h"
#include "platform/platform.h"
#include "tests/tree_support.h"

namespace sumi {
namespace {

// In the table "{" stands for BRACE_MARK; "~" stands for a plain "{",
// as when the user quoted it.
std::string pattern_of(const char* typed) {
  std::string p = typed;
  for (char& c : p) {
    if (c == '{') c = static_cast<char>(BRACE_MARK);
    else if (c == '~') c = '{';
  }
  return p;
}

struct match_case {
  const char* pattern;
  const char* name;
  int sjis;  // expected with Shift-JIS names
  int utf8;  // expected with UTF-8 names
};

const match_case cases[] = {
    // a star stops at ".", so names with an extension need "*.*"
    {"*", "MAKEFILE", 1, 1},
    {"*", "MAIN.C", 0, 0},
    {"*.*", "MAIN.C", 1, 1},
    {"*.*", "MAKEFILE", 1, 1},
    {"*.c", "MAIN.C", 1, 1},
    {"*.c", "MAIN.CPP", 0, 0},
    {"*.gz", "x.tar.gz", 0, 0},
    {"*.*.*", "x.tar.gz", 1, 1},
    {"*", "", 1, 1},
    {"*a", "", 0, 0},
    {"a*b*c", "aXbYYc", 1, 1},
    {"a*b*c", "aXbYY", 0, 0},
    {"**", "abc", 1, 1},
    {"*x*", "abc.x", 0, 0},
    // "." matches a "." or the end of the name
    {"foo.", "FOO", 1, 1},
    {"foo.*", "FOO", 1, 1},
    {"foo.*", "FOO.C", 1, 1},
    {"foo.*", "FOO.TXT", 1, 1},
    {"foo", "FOO.C", 0, 0},
    {"*.", "a.b", 0, 0},
    {"a.b", "a.b", 1, 1},
    // "?" is one character, never a "."
    {"m?in.c", "MAIN.C", 1, 1},
    {"a?b", "a.b", 0, 0},
    {"???", "ab", 0, 0},
    {"?", "", 0, 0},
    // sets, ranges and negation
    {"[a-m]*.c", "MAIN.C", 1, 1},
    {"[a-m]*.c", "ZETA.C", 0, 0},
    {"[^a-m]*.c", "ZETA.C", 1, 1},
    {"[^a-m]*.c", "MAIN.C", 0, 0},
    {"[A-Z]", "q", 1, 1},
    {"[a-z]", "Q", 1, 1},
    {"[]]x", "]x", 1, 1},     // "]" first is a member
    {"[^]]x", "ax", 1, 1},
    {"[^]]x", "]x", 0, 0},
    {"[a-]", "-", 1, 1},      // "-" before "]" is a member
    {"[a-]", "b", 0, 0},
    {"[abc]", ".", 0, 0},
    {"[abc]", "", 0, 0},
    {"x[0-9][0-9]", "x42", 1, 1},
    // malformed: a set not closed before the end or a "."
    {"[a-", "a", -1, -1},
    {"[ab", "a", -1, -1},
    {"[a.]", "a", -1, -1},
    {"[", "a", -1, -1},
    {"[^", "a", -1, -1},
    {"*[a-", "xa", -1, -1},
    // a malformed set is only found when the name gets there
    {"b[a-", "a", 0, 0},
    {"a*[b-", "b", 0, 0},
    {"*a*[b-", "xaxb", -1, -1},
    {"*.*[", "a.b", -1, -1},
    {"*x*[b-", "aaaa", 0, 0},  // every star fails before the set
    // alternatives: the longest match wins and is never given back
    {"{ma,mai}n.c", "MAIN.C", 1, 1},
    {"{mai,ma}in.c", "MAIN.C", 0, 0},
    {"{a,b}.c", "b.c", 1, 1},
    {"{a,b}.c", "c.c", 0, 0},
    {"{ab,abc}d", "abcd", 1, 1},
    {"{abc,ab}c", "abc", 0, 0},
    {"{a,}", "a", 1, 1},      // an empty last alternative is ignored
    {"{a,}", "", 0, 0},
    {"{,a}x", ",ax", 1, 1},   // the first character is text, even ","
    {"x{a,b}", "x", 0, 0},
    {"{A,B}", "b", 1, 1},
    {"*{x,y}", "abx", 1, 1},
    // malformed groups
    {"{a,b", "a", -1, -1},
    {"{a.b}", "a", -1, -1},
    {"{a", "a", -1, -1},
    // a plain "{" is an ordinary character
    {"~a}", "{a}", 1, 1},
    {"~a}", "a", 0, 0},
    // ASCII letters fold, nothing else does
    {"ABC", "abc", 1, 1},
    {"abc", "ABC", 1, 1},
    {"@", "`", 0, 0},
    {"[", "{", -1, -1},
    // Shift-JIS: a lead and trail byte are one character
    {"?", "\x82\xA0", 1, 0},
    {"??", "\x82\xA0", 0, 1},
    {"[\x82\xA0-\x82\xA4]", "\x82\xA2", 1, 0},
    {"?", "\x83\x5B", 1, 0},                    // trail byte "["
    {"\x83\x5B", "\x83\x5B", 1, -1},
    {"\x81\x41", "\x81\x61", 0, 1},  // a trail "A" is not a letter
    {"\x82\x60", "\x82\x81", 0, 0},             // full-width letters
    {"*.txt", "\x93\xFA\x96\x7B.txt", 1, 1},
    {"\x88?", "\x88\x9F", 0, 1},  // the lead byte alone
    // UTF-8: a valid sequence is one character
    {"?", "\xE3\x81\x82", 0, 1},
    {"??", "\xE3\x81\x82", 1, 0},
    {"[\xE3\x81\x81-\xE3\x82\x93]", "\xE3\x81\x8B", -1, 1},
    {"?\xE6\x9C\xAC.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt", 0, 1},
    {"{\xE6\x97\xA5,a}*", "\xE6\x97\xA5x", 1, 1},
    {"?", "\xFF", 1, 1},                        // a stray byte is itself
    {"??", "\xE3\x81", 0, 1},  // a cut-off sequence is two bytes
    {"\xC3\xA9", "\xC3\x89", 0, 0},             // only ASCII folds
};

TEST(MatchName, TableInBothCharacterModes) {
  sumi_test::name_rules_guard keep;
  for (char_mode mode : {CHARS_SJIS, CHARS_UTF8}) {
    file_names.chars = mode;
    for (const auto& c : cases) {
      std::string p = pattern_of(c.pattern);
      EXPECT_EQ(match_name(c.name, p.c_str()),
                mode == CHARS_SJIS ? c.sjis : c.utf8)
          << "pattern '" << c.pattern << "' name '" << c.name << "' "
          << (mode == CHARS_SJIS ? "sjis" : "utf8");
    }
  }
}

// Many stars over a long name that almost matches: without remembering
// where each star has failed this takes exponential time.
TEST(MatchName, ManyStarsStayFast) {
  std::string name(200, 'a');
  std::string pattern;
  for (int i = 0; i < 20; ++i) pattern += "*a";
  EXPECT_EQ(match_name(name.c_str(), (pattern + "b").c_str()), 0);
  EXPECT_EQ(match_name(name.c_str(), pattern.c_str()), 1);
  EXPECT_EQ(match_name((name + "b").c_str(), (pattern + "b").c_str()), 1);
  EXPECT_EQ(match_name(name.c_str(), (pattern + "[x-").c_str()), -1);
}

}  // namespace
}  // namespace sumi
