#include "conv/getopt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"

namespace sumi {
namespace {

struct scan_result {
  std::string letters;  // each return as "c[=arg]" then " "; -1 as "|"
  int optind;
  std::string messages;
};

// Scans words (entry 0 is "prog") until -1, with descriptor 2 captured.
scan_result scan(std::vector<std::string> words, const char* optstring) {
  words.insert(words.begin(), "prog");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  optind = 1;
  optpos = 1;
  optarg = nullptr;

  scan_result r;
  r.messages = sumi_test::written_to_descriptor(2, [&] {
    int c;
    while ((c = getopt(static_cast<int>(words.size()), argv.data(),
                       optstring)) != -1) {
      r.letters += static_cast<char>(c);
      if (optarg) r.letters += "=" + std::string(optarg);
      r.letters += " ";
    }
  });
  r.letters += "|";
  r.optind = optind;
  return r;
}

TEST(Getopt, Table) {
  const struct {
    std::vector<std::string> words;
    const char* letters;
    int optind;
    const char* messages;
  } cases[] = {
      {{}, "|", 1, ""},
      {{"file"}, "|", 1, ""},
      {{"-eV", "file"}, "e V |", 2, ""},
      {{"-e", "-V", "-h"}, "e V h |", 4, ""},
      // an argument attached, or in the next word even if it starts with -
      {{"-oeuc", "x"}, "o=euc |", 2, ""},
      {{"-o", "euc", "x"}, "o=euc |", 3, ""},
      {{"-eojis83"}, "e o=jis83 |", 2, ""},
      {{"-o", "-e"}, "o=-e |", 3, ""},
      {{"-o"}, "? |", 2, "prog: option requires an argument -- o\n"},
      {{"-eo"}, "e ? |", 2, "prog: option requires an argument -- o\n"},
      {{"-x", "f"}, "? |", 2, "prog: illegal option -- x\n"},
      {{"-ex", "-V"}, "e ? V |", 3, "prog: illegal option -- x\n"},
      {{"-xe"}, "? e |", 2, "prog: illegal option -- x\n"},
      {{"-:"}, "? |", 2, "prog: illegal option -- :\n"},
      // a lone dash is an operand; a double dash ends the options
      {{"-", "file"}, "|", 1, ""},
      {{"--", "-e"}, "|", 2, ""},
      {{"-e", "--", "--"}, "e |", 3, ""},
      {{"-e", "file", "-V"}, "e |", 2, ""},
  };
  for (const auto& c : cases) {
    scan_result r = scan(c.words, "eo:Vh");
    std::string what = ::testing::PrintToString(c.words);
    EXPECT_EQ(r.letters, c.letters) << what;
    EXPECT_EQ(r.optind, c.optind) << what;
    EXPECT_EQ(r.messages, c.messages) << what;
  }
}

TEST(Getopt, OptionalArgumentOnlyAttached) {
  scan_result r = scan({"-afoo", "-a", "bar"}, "a::");
  EXPECT_EQ(r.letters, "a=foo a |");
  EXPECT_EQ(r.optind, 3);
}

TEST(Getopt, OptErrOffIsSilent) {
  opterr = 0;
  scan_result r = scan({"-x", "-o"}, "eo:Vh");
  opterr = 1;
  EXPECT_EQ(r.letters, "? ? |");
  EXPECT_EQ(r.messages, "");
}

}  // namespace
}  // namespace sumi
