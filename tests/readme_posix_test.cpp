// The examples in README.md and in the manual page are run as written, with
// the built sumi first on PATH, so that the documentation cannot drift from
// what the program does. An example is a "$ " command line followed by the
// output it prints (standard output and standard error together).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run.h"

namespace {

using sumi_test::read_file;
using sumi_test::temp_dir;
using sumi_test::write_file;

struct example {
  int line;  // of the command, in its file
  std::string command;
  std::string expected;
};

// One block of examples shares a working directory, so a command may use
// files that an earlier one made.
typedef std::vector<example> example_block;

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Reads the lines between an opening line equal to `open` and a closing one
// equal to `close` as blocks of examples; `unescape` turns a line of the
// file into the text it stands for.
std::vector<example_block> examples(const std::string& text,
                                    const std::string& open,
                                    const std::string& close,
                                    std::string (*unescape)(const std::string&)) {
  std::vector<example_block> blocks;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!inside) {
      if (line == open) {
        inside = true;
        blocks.emplace_back();
      }
      continue;
    }
    if (line == close) {
      inside = false;
      continue;
    }
    std::string text_line = unescape(line);
    example_block& block = blocks.back();
    if (starts_with(text_line, "$ "))
      block.push_back(example{number, text_line.substr(2), std::string()});
    else if (!block.empty())
      block.back().expected += text_line + "\n";
  }
  // A manual page may hold literal displays that are not examples.
  std::vector<example_block> kept;
  for (auto& block : blocks)
    if (!block.empty()) kept.push_back(block);
  return kept;
}

std::string as_is(const std::string& line) { return line; }

// The few roff escapes the manual's examples need.
std::string from_roff(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'e') {
      out += '\\';
      ++i;
    } else if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '&') {
      ++i;
    } else {
      out += line[i];
    }
  }
  return out;
}

std::string sh_quoted(const std::string& s) { return "'" + s + "'"; }

// Runs the commands of one block in a fresh directory holding a copy of the
// repository's samples, and checks each command's output.
void run_block(const example_block& block, const std::string& file) {
  temp_dir work, io;
  std::filesystem::copy(std::string(SUMI_SOURCE_DIR) + "/samples",
                        work / "samples");
  std::string bin =
      std::filesystem::path(SUMI_EXE).parent_path().string();
  for (const example& ex : block) {
    write_file(io / "command", ex.command + "\n");
    std::string shell = "cd " + sh_quoted(work.path()) + " && PATH=" +
                        sh_quoted(bin) + ":\"$PATH\" LC_ALL=C sh " +
                        sh_quoted(io / "command") + " >" + sh_quoted(io / "out") +
                        " 2>&1";
    int status = std::system(shell.c_str());
    ASSERT_NE(status, -1) << "cannot start sh";
    EXPECT_EQ(read_file(io / "out"), ex.expected)
        << file << ":" << ex.line << ": $ " << ex.command;
  }
}

TEST(readme, console_examples_print_what_they_show) {
  std::string readme = read_file(std::string(SUMI_SOURCE_DIR) + "/README.md");
  auto blocks = examples(readme, "```console", "```", as_is);
  ASSERT_FALSE(blocks.empty()) << "README.md holds no ```console block";
  for (const auto& block : blocks) run_block(block, "README.md");
}

TEST(readme, manual_page_examples_print_what_they_show) {
  std::string page =
      read_file(std::string(SUMI_SOURCE_DIR) + "/doc/sumi.1");
  auto blocks = examples(page, ".Bd -literal -offset indent", ".Ed",
                         from_roff);
  ASSERT_FALSE(blocks.empty()) << "doc/sumi.1 holds no example display";
  for (const auto& block : blocks) run_block(block, "doc/sumi.1");
}

// Commands and their output must be told apart exactly, or a check could
// pass vacuously.
TEST(readme, examples_are_read_with_their_output) {
  auto blocks = examples("```console\n$ echo one\ntwo\n```\n", "```console",
                         "```", as_is);
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].size(), 1u);
  EXPECT_EQ(blocks[0][0].command, "echo one");
  EXPECT_EQ(blocks[0][0].expected, "two\n");
  EXPECT_EQ(blocks[0][0].line, 2);
  EXPECT_EQ(from_roff("a \\e b\\&."), "a \\ b.");
}

}  // namespace
