// The POSIX file-name rules and directory search, and what expansion
// makes of them: names keep their case, "/" alone separates, names are
// UTF-8, symbolic links are followed, only regular files are listed.
#include "platform/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "expand/dirwalk.h"
#include "tests/run.h"
#include "tests/tree_support.h"

namespace sumi {
namespace {

using sumi_test::names;
using sumi_test::sorted;
using sumi_test::expand_in;
using sumi_test::make_tree;
using sumi_test::temp_dir;

names expand(const temp_dir& tree, const std::string& word) {
  auto e = expand_in(tree.path(), word);
  EXPECT_EQ(e.result, 0) << word;
  return sorted(e.names);
}

TEST(PosixNames, Rules) {
  EXPECT_EQ(file_names.chars, CHARS_UTF8);
  EXPECT_STREQ(file_names.separators, "/");
  EXPECT_FALSE(file_names.drive_prefix);
  EXPECT_FALSE(file_names.fold_case);
  EXPECT_TRUE(file_names.literal_if_exists);
  EXPECT_STREQ(file_names.current_dir, "./");
  EXPECT_EQ(platform_command_tail(), nullptr);
}

TEST(PosixNames, CaseIsKeptAndMatchingIgnoresIt) {
  temp_dir tree;
  make_tree(tree.path(), {"Src/", "Src/Main.C", "Src/util.c", "Src/README"});
  EXPECT_EQ(expand(tree, "Src/*.c"), (names{"Src/Main.C", "Src/util.c"}));
  EXPECT_EQ(expand(tree, "s*/*.C"), (names{"Src/Main.C", "Src/util.c"}));
  EXPECT_EQ(expand(tree, "S*/readme"), (names{"Src/README"}));
  // the typed directory part is not lowered: "src" does not exist
  EXPECT_EQ(expand(tree, "src/*.c"), names{});
}

TEST(PosixNames, BackslashAndColonAreOrdinary) {
  temp_dir tree;
  make_tree(tree.path(), {"a\\b.txt", "c:d.txt", "e.txt"});
  EXPECT_EQ(expand(tree, "a\\*"), names{});  // "*" stops at "."
  EXPECT_EQ(expand(tree, "a\\*.txt"), (names{"a\\b.txt"}));
  EXPECT_EQ(expand(tree, "c:*.txt"), (names{"c:d.txt"}));
}

TEST(PosixNames, SymbolicLinksFifosAndDotEntries) {
  temp_dir tree;
  make_tree(tree.path(),
            {"real/", "real/in.c", "file.c", ".dot.c", ".dotdir/",
             ".dotdir/x.c"});
  std::string r = tree.path() + "/";
  ASSERT_EQ(symlink("file.c", (r + "tofile.c").c_str()), 0);
  ASSERT_EQ(symlink("real", (r + "todir").c_str()), 0);
  ASSERT_EQ(symlink("missing.c", (r + "dangling.c").c_str()), 0);
  ASSERT_EQ(symlink("real", (r + "dirlink.c").c_str()), 0);
  ASSERT_EQ(mkfifo((r + "pipe.c").c_str(), 0600), 0);
  // a link to a file is a file, a link to a directory is a directory;
  // dangling links, FIFOs and dot entries are never listed
  EXPECT_EQ(expand(tree, "*.c"), (names{"file.c", "tofile.c"}));
  EXPECT_EQ(expand(tree, "*/*.c"), (names{"real/in.c", "todir/in.c"}));
  EXPECT_EQ(expand(tree, "*.*/*"), names{});
  EXPECT_EQ(expand(tree, "*.c/*.c"), (names{"dirlink.c/in.c"}));
}

// A UTF-8 name is read a sequence at a time: "?" takes a whole character,
// and a last byte 0x81-0x9F never swallows the "/" after it.
TEST(PosixNames, Utf8Names) {
  temp_dir tree;
  const std::string a = "\xE3\x81\x82";              // ends in 0x82
  const std::string nihongo = "\xE6\x97\xA5\xE6\x9C\xAC";
  make_tree(tree.path(), {a + "/", a + "/x.txt", nihongo + ".txt",
                          "ab.txt"});
  EXPECT_EQ(expand(tree, a + "/*.txt"), (names{a + "/x.txt"}));
  EXPECT_EQ(expand(tree, "?/*.txt"), (names{a + "/x.txt"}));
  EXPECT_EQ(expand(tree, "??.txt"), (names{"ab.txt", nihongo + ".txt"}));
  EXPECT_EQ(expand(tree, "?\xE6\x9C\xAC.*"), (names{nihongo + ".txt"}));
  EXPECT_EQ(expand(tree, "[\xE6\x97\xA5-\xE6\x97\xA6]*.txt"),
            (names{nihongo + ".txt"}));
}

TEST(PosixFind, AttributesAndLevelsApart) {
  temp_dir tree;
  make_tree(tree.path(), {"d1/", "d1/f", "d2/", "d2/g", "file", "other"});
  std::string spec = tree.path() + "/*";
  std::set<std::string> files, all;
  find_record rec = {};
  for (char* n = find_entry(spec.c_str(), FIND_FILES, &rec); n;
       n = find_entry(nullptr, 0, &rec)) {
    EXPECT_FALSE(rec.is_dir);
    files.insert(n);
  }
  EXPECT_EQ(rec.listing, nullptr);  // closed when it ran out
  EXPECT_EQ(files, (std::set<std::string>{"file", "other"}));
  // Two searches at once, as two levels of the walk hold them.
  find_record outer = {};
  for (char* n = find_entry(spec.c_str(), FIND_DIRS, &outer); n;
       n = find_entry(nullptr, 0, &outer)) {
    std::string name = n;
    all.insert(name);
    if (!outer.is_dir || name[0] == '.') continue;
    find_record inner = {};
    std::string sub = tree.path() + "/" + name + "/*";
    char* m = find_entry(sub.c_str(), FIND_FILES, &inner);
    ASSERT_NE(m, nullptr);
    all.insert(name + "/" + m);
    find_close(&inner);
    EXPECT_EQ(inner.listing, nullptr);
  }
  EXPECT_TRUE(all.count("d1/f") && all.count("d2/g") && all.count("file"));
  find_record none = {};
  std::string missing = tree.path() + "/nowhere/*";
  EXPECT_EQ(find_entry(missing.c_str(), FIND_FILES, &none), nullptr);
  find_close(&none);
}

TEST(PosixFind, PathExistsByLstat) {
  temp_dir tree;
  make_tree(tree.path(), {"here"});
  std::string r = tree.path() + "/";
  ASSERT_EQ(symlink("gone", (r + "dangling").c_str()), 0);
  EXPECT_TRUE(directory.exists((r + "here").c_str()));
  EXPECT_TRUE(directory.exists((r + "dangling").c_str()));
  EXPECT_FALSE(directory.exists((r + "gone").c_str()));
}

// A widened pipe takes more than the usual 64 KiB before its writer has
// to wait (where the system allows 1 MiB pipes at all); anything else is
// left alone.
TEST(PosixPipes, WidenedPipeHoldsMore) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform_widen_pipe(fds[1], 1024 * 1024);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  std::vector<char> block(64 * 1024, 'x');
  size_t held = 0;
  for (ssize_t w; (w = write(fds[1], block.data(), block.size())) > 0;)
    held += static_cast<size_t>(w);
  std::string limit = sumi_test::read_file("/proc/sys/fs/pipe-max-size");
  if (!limit.empty() && std::stoul(limit) >= 1024 * 1024) {
    EXPECT_GE(held, 1024u * 1024);
  }
  close(fds[0]);
  close(fds[1]);
  temp_dir dir;
  std::string path = dir.path() + "/file";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  platform_widen_pipe(fd, 1024 * 1024);
  EXPECT_EQ(platform_write(fd, "ab", 2), 0);
  close(fd);
  EXPECT_EQ(sumi_test::read_file(path), "ab");
}

// A read would not wait once bytes are there, or once the writer is gone.
TEST(PosixPipes, InputReadyWhenAReadWouldNotWait) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(platform_input_ready(fds[0]));
  ASSERT_EQ(write(fds[1], "a", 1), 1);
  EXPECT_TRUE(platform_input_ready(fds[0]));
  char c;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  EXPECT_FALSE(platform_input_ready(fds[0]));
  close(fds[1]);
  EXPECT_TRUE(platform_input_ready(fds[0]));
  close(fds[0]);
}

}  // namespace
}  // namespace sumi
