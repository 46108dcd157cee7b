// Converting files in place under hostile conditions on POSIX: a full
// disk, kills and signals in the middle of a file, an unwritable
// directory, links, pipes, and the attributes the new file must keep.
// Whatever happens, each file is afterwards either its old self or its
// whole conversion, and no new file is left unless sumi was killed.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "conv/kanji.h"
#include "gtest/gtest.h"
#include "tests/support.h"
#include "tests/hostile_posix.h"
#include "tests/inplace_support.h"
#include "tests/run.h"
#include "tests/spawn_posix.h"

namespace sumi {
namespace {

using sumi_test::hostile;
using sumi_test::outcome;
using sumi_test::read_file;
using sumi_test::run_hostile;
using sumi_test::spawn;
using sumi_test::temp_dir;
using sumi_test::write_file;

const std::string& SJIS = sumi_test::SAMPLE_SJIS;
const std::string& EUC = sumi_test::SAMPLE_EUC;
const int NOBODY = 65534;

// As sumi names itself when run by run_hostile.
std::string cant_write(const std::string& name) {
  return "sumi: can't write `" + name + "'.\n";
}

// The new files in dir (names holding ".sumi-").
std::vector<std::string> temp_files(const std::string& dir) {
  std::vector<std::string> found;
  DIR* d = opendir(dir.c_str());
  if (!d) return found;
  while (dirent* e = readdir(d))
    if (strstr(e->d_name, ".sumi-")) found.push_back(e->d_name);
  closedir(d);
  return found;
}

struct stat stat_of(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Some megabytes of Shift-JIS text, so that a run lasts long enough to be
// caught in the middle.
std::string big_text(size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += SJIS + "some ASCII between the kanji lines\n";
  return s;
}

pid_t start_sumi(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv = {"sumi"};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn(SUMI_EXE, argv, [&] {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
  });
}

// Waits until the new file in dir holds at least bytes bytes (or sumi has
// ended, or the deadline passed); whether it got there.
bool wait_for_temp(const std::string& dir, off_t bytes, pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& name : temp_files(dir)) {
      struct stat st;
      if (stat((dir + "/" + name).c_str(), &st) == 0 && st.st_size >= bytes)
        return true;
    }
    // Ended already?  Asked so that its status can still be collected.
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

int wait_status(pid_t pid) {
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// The disk fills halfway through the second file: it stays as it was and
// no new file is left; the first is converted, the third untouched.
TEST(InPlacePosix, FullDisk) {
  temp_dir dir;
  std::string big = big_text(4 * 1024 * 1024);
  write_file(dir / "a", SJIS);
  write_file(dir / "big", big);
  write_file(dir / "c", SJIS);
  hostile h;
  h.args = {"-i", "-o", "euc", "a", "big", "c"};
  h.cwd = dir.path();
  h.size_limit = big.size() / 2;
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, cant_write("big"));
  EXPECT_EQ(read_file(dir / "a"), EUC);
  EXPECT_TRUE(read_file(dir / "big") == big);
  EXPECT_EQ(read_file(dir / "c"), SJIS);
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

// EUC text whose Shift-JIS is a twentieth shorter.
std::string big_euc(size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += EUC;
  return s;
}

// A tmpfs of the given size at dir/disk, while it lives; as root only.
struct small_disk {
  std::string path;
  bool mounted = false;
  small_disk(const temp_dir& dir, size_t bytes) : path(dir / "disk") {
    if (mkdir(path.c_str(), 0755) != 0) return;
    std::string size = "size=" + std::to_string(bytes);
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, size.c_str()) == 0;
  }
  ~small_disk() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
  }
};

// Room for the whole new file is reserved beforehand where the file system
// can; a disk with less room than the old file, but enough for its
// conversion, still takes it, and one without enough leaves the old file
// as it was.  No room reserved stays with the new file past its end.
TEST(InPlacePosix, RoomForTheNewFile) {
  temp_dir dir;
  const std::string euc = big_euc(1000 * 1000);
  const std::string sjis = sumi_test::convert_text(euc, OUT_SJIS);
  ASSERT_LT(sjis.size(), euc.size() - 40 * 1024);
  write_file(dir / "f", euc);
  hostile h;
  h.cwd = dir.path();
  h.args = {"-i", "f"};
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(read_file(dir / "f") == sjis);
  EXPECT_LT(stat_of(dir / "f").st_blocks * 512,
            static_cast<blkcnt_t>(sjis.size() + 16 * 1024));

  const size_t page = 4096;
  auto pages = [&](size_t n) { return (n + page - 1) / page * page; };
  small_disk disk(dir, pages(euc.size()) + pages(sjis.size()) + 4 * page);
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs could be mounted: not root?";
  write_file(disk.path + "/f", euc);
  h.cwd = disk.path;
  r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(read_file(disk.path + "/f") == sjis);
  EXPECT_TRUE(temp_files(disk.path).empty());

  // Now the old file and its conversion do not both fit.
  const std::string old = big_text(euc.size() * 4 / 3);
  ASSERT_EQ(unlink((disk.path + "/f").c_str()), 0);
  write_file(disk.path + "/f", old);
  h.args = {"-i", "-o", "euc", "f"};
  r = run_hostile(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, cant_write("f"));
  EXPECT_TRUE(read_file(disk.path + "/f") == old);
  EXPECT_TRUE(temp_files(disk.path).empty());
}

// kill -9 from the moment the new file appears to the moment it is
// complete: the file keeps its old bytes or has its whole new ones, and
// at most one new file is left beside it.
TEST(InPlacePosix, KilledAnywhere) {
  temp_dir dir;
  const std::string big = big_text(32 * 1024 * 1024);
  const std::string converted = sumi_test::convert_text(big, OUT_EUC);
  int caught = 0;
  for (int quarter = 0; quarter <= 4; ++quarter) {
    write_file(dir / "big", big);
    for (const auto& t : temp_files(dir.path())) unlink((dir / t).c_str());
    pid_t pid = start_sumi({"-i", "-o", "euc", "big"}, dir.path());
    off_t at = static_cast<off_t>(converted.size() / 4 * quarter);
    if (wait_for_temp(dir.path(), at, pid)) ++caught;
    kill(pid, SIGKILL);
    int status = wait_status(pid);
    std::string now = read_file(dir / "big");
    EXPECT_TRUE(now == big || (status == 0 && now == converted))
        << "quarter " << quarter << ", status " << status;
    EXPECT_LE(temp_files(dir.path()).size(), 1u) << quarter;
    for (const auto& t : temp_files(dir.path()))
      EXPECT_EQ(t.compare(0, 10, ".big.sumi-"), 0) << t;
  }
  // On a machine fast enough to finish first every time, nothing was shown.
  EXPECT_GE(caught, 3) << "sumi was too quick to be caught";
}

// An interrupt, termination or hang-up removes the new file, and sumi
// ends by that signal.  Files queued but not yet in place go too: each is
// still its old self.
TEST(InPlacePosix, SignalsRemoveTheNewFile) {
  temp_dir dir;
  const std::string big = big_text(32 * 1024 * 1024);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    write_file(dir / "small", SJIS);
    write_file(dir / "big", big);
    bool tested = false;
    for (int attempt = 0; attempt < 5 && !tested; ++attempt) {
      pid_t pid = start_sumi({"-i", "-o", "euc", "small", "big"}, dir.path());
      if (wait_for_temp(dir.path(), 1024 * 1024, pid)) {
        // Stopped first, so that it cannot finish before the signal lands.
        kill(pid, SIGSTOP);
        tested = !temp_files(dir.path()).empty();
        kill(pid, sig);
        kill(pid, SIGCONT);
      }
      int status = wait_status(pid);
      if (!tested) {
        write_file(dir / "small", SJIS);
        write_file(dir / "big", big);
        continue;
      }
      EXPECT_EQ(status, 128 + sig) << sig;
      EXPECT_TRUE(temp_files(dir.path()).empty()) << sig;
      EXPECT_TRUE(read_file(dir / "big") == big) << sig;
      std::string small = read_file(dir / "small");
      EXPECT_TRUE(small == SJIS || small == EUC) << sig;
    }
    EXPECT_TRUE(tested) << "never caught in the middle, signal " << sig;
  }
}

// A directory sumi cannot write into: a file whose conversion would change
// it is refused; one it would not change is not.
TEST(InPlacePosix, UnwritableDirectory) {
  temp_dir dir;
  ASSERT_EQ(mkdir((dir / "ro").c_str(), 0755), 0);
  write_file(dir / "ro/sjis", SJIS);
  write_file(dir / "ro/euc", EUC);
  hostile h;
  h.cwd = dir / "ro";
  // Root writes anywhere: the run is made as nobody instead, for whom the
  // directory is someone else's.
  if (geteuid() == 0) {
    h.uid = h.gid = NOBODY;
  } else {
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
  }
  h.args = {"-i", "sjis"};
  outcome r = run_hostile(h);
  if (r.status == 126) GTEST_SKIP() << "cannot run as user " << NOBODY;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  h.args = {"-i", "euc"};
  r = run_hostile(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, cant_write("euc"));
  EXPECT_EQ(read_file(dir / "ro/euc"), EUC);
  chmod((dir / "ro").c_str(), 0755);
  EXPECT_TRUE(temp_files(dir / "ro").empty());
}

// A symbolic link is followed: the file it leads to, in another directory,
// is converted there, and the link stays the same link.
TEST(InPlacePosix, SymbolicLinkToAnotherDirectory) {
  temp_dir dir;
  ASSERT_EQ(mkdir((dir / "data").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "links").c_str(), 0755), 0);
  write_file(dir / "data/file", SJIS);
  ASSERT_EQ(symlink("../data/file", (dir / "links/link").c_str()), 0);
  ASSERT_EQ(symlink("link", (dir / "links/link2").c_str()), 0);
  hostile h;
  h.cwd = dir / "links";
  h.args = {"-i", "-o", "euc", "link2"};
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / "data/file"), EUC);
  for (const char* link : {"links/link", "links/link2"})
    EXPECT_TRUE(S_ISLNK(stat_of(dir / link).st_mode)) << link;
  char target[64] = {};
  ASSERT_GT(readlink((dir / "links/link").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "../data/file");
  EXPECT_TRUE(temp_files(dir / "data").empty());
  EXPECT_TRUE(temp_files(dir / "links").empty());
}

// Nothing but a regular file is read: a named pipe (even one with a
// writer waiting) or a directory is refused, and the run stops there.
TEST(InPlacePosix, PipeAndDirectoryOperands) {
  temp_dir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
  for (const char* odd : {"fifo", "d"}) {
    write_file(dir / "a", SJIS);
    write_file(dir / "c", SJIS);
    hostile h;
    h.cwd = dir.path();
    h.args = {"-i", "-o", "euc", "a", odd, "c"};
    h.seconds = 10;
    outcome r = run_hostile(h);
    EXPECT_EQ(r.status, 1) << odd << " (-1: it hung)";
    EXPECT_EQ(r.err, cant_write(odd)) << odd;
    EXPECT_EQ(read_file(dir / "a"), EUC) << odd;
    EXPECT_EQ(read_file(dir / "c"), SJIS) << odd;
  }
  // Text waiting in the pipe stays there: none of it is read.  The test
  // holds the pipe open, so that the text outlives its writer.
  int fd = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  pid_t writer = fork();
  if (writer == 0) {
    int w = open((dir / "fifo").c_str(), O_WRONLY);
    _exit(w >= 0 && write(w, SJIS.data(), SJIS.size()) > 0 ? 0 : 1);
  }
  ASSERT_EQ(wait_status(writer), 0);
  hostile h;
  h.cwd = dir.path();
  h.args = {"-i", "-o", "euc", "fifo"};
  h.seconds = 10;
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, cant_write("fifo"));
  char buf[256];
  ssize_t got = read(fd, buf, sizeof buf);
  close(fd);
  EXPECT_EQ(std::string(buf, got > 0 ? got : 0), SJIS);
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

// Unchanged means untouched: the same inode, modification and change
// times, even where the directory could not be written.
TEST(InPlacePosix, UnchangedFileKeepsItsInode) {
  temp_dir dir;
  write_file(dir / "euc", EUC);
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "euc").c_str(), old, 0), 0);
  struct stat before = stat_of(dir / "euc");
  hostile h;
  h.cwd = dir.path();
  h.args = {"-i", "-o", "euc", "euc"};
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  struct stat after = stat_of(dir / "euc");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

// The new file keeps the permission bits, the owner and group (as root),
// and the extended attributes; its modification time is now.
TEST(InPlacePosix, AttributesAreKept) {
  temp_dir dir;
  write_file(dir / "f", SJIS);
  ASSERT_EQ(chmod((dir / "f").c_str(), 0604), 0);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir / "f").c_str(), 1234, 5678), 0);
  }
  const char value[] = "kept";
  bool xattrs = setxattr((dir / "f").c_str(), "user.sumi-test", value,
                         sizeof value, 0) == 0;
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f").c_str(), old, 0), 0);
  struct stat before = stat_of(dir / "f");
  hostile h;
  h.cwd = dir.path();
  h.args = {"-i", "-o", "euc", "f"};
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / "f"), EUC);
  struct stat after = stat_of(dir / "f");
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_GT(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (xattrs) {
    char got[16] = {};
    EXPECT_EQ(getxattr((dir / "f").c_str(), "user.sumi-test", got, sizeof got),
              static_cast<ssize_t>(sizeof value));
    EXPECT_STREQ(got, value);
  }
  if (!root) GTEST_SKIP() << "owner and group kept only as root: not root";
  if (!xattrs) GTEST_SKIP() << "this file system has no user.* attributes";
}

// Where the owner cannot be given, the group still is, with its
// set-group-ID bit; where the group cannot be given either, it gets no
// more than everyone else, and the bit goes.
TEST(InPlacePosix, GroupAloneWhenTheOwnerCannotBeKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  temp_dir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  write_file(dir / "member", SJIS);
  write_file(dir / "stranger", SJIS);
  ASSERT_EQ(chown((dir / "member").c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod((dir / "member").c_str(), 02664), 0);
  ASSERT_EQ(chown((dir / "stranger").c_str(), 1234, 4321), 0);
  ASSERT_EQ(chmod((dir / "stranger").c_str(), 02674), 0);
  hostile h;
  h.cwd = dir.path();
  h.uid = h.gid = NOBODY;
  h.groups = {5678};
  h.args = {"-i", "-o", "euc", "member", "stranger"};
  outcome r = run_hostile(h);
  if (r.status == 126) GTEST_SKIP() << "cannot run as user " << NOBODY;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  struct stat member = stat_of(dir / "member"), stranger = stat_of(dir / "stranger");
  EXPECT_EQ(member.st_uid, static_cast<uid_t>(NOBODY));
  EXPECT_EQ(member.st_gid, 5678u);
  EXPECT_EQ(member.st_mode & 07777, 02664u);
  EXPECT_EQ(stranger.st_uid, static_cast<uid_t>(NOBODY));
  EXPECT_EQ(stranger.st_gid, static_cast<gid_t>(NOBODY));
  EXPECT_EQ(stranger.st_mode & 07777, 0644u);
  EXPECT_EQ(read_file(dir / "stranger"), EUC);
}

// A name as long as the file system allows leaves no room for the new
// file's own: its name is cut, never in the middle of a character.
TEST(InPlacePosix, LongestNames) {
  temp_dir dir;
  long max = pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(max, 20);
  std::string ascii(static_cast<size_t>(max), 'n');
  std::string kana;
  while (kana.size() + 3 <= static_cast<size_t>(max)) kana += "\xE3\x81\x82";
  for (const std::string& name : {ascii, kana}) {
    write_file(dir / name, SJIS);
    hostile h;
    h.cwd = dir.path();
    h.args = {"-i", "-o", "euc", name};
    outcome r = run_hostile(h);
    EXPECT_EQ(r.status, 0) << name.size();
    EXPECT_EQ(r.err, "") << name.size();
    EXPECT_EQ(read_file(dir / name), EUC) << name.size();
  }
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

// The README's form for a whole tree: find | xargs -0 -P, several sumi at
// once in the same directories; every file comes out converted.
TEST(InPlacePosix, WholeTreeInParallel) {
  temp_dir dir;
  std::vector<std::string> files;
  for (int d = 0; d < 6; ++d) {
    std::string sub = "d" + std::to_string(d);
    ASSERT_EQ(mkdir((dir / sub).c_str(), 0755), 0);
    for (int i = 0; i < 60; ++i) {
      std::string name = sub + "/f " + std::to_string(i) + ".txt";
      std::string text = "file " + name + "\n" + (i % 4 ? SJIS : EUC);
      if (i % 7 == 0) text = big_text(200 * 1024);
      write_file(dir / name, text);
      files.push_back(name);
    }
  }
  write_file(dir / "d0/skip.me", SJIS);
  std::vector<std::string> before;
  for (const auto& f : files) before.push_back(read_file(dir / f));
  // As written, xargs hands all the names to one sumi; with -n 4 many run
  // side by side in each directory.
  for (const char* per_run : {"", " -n 4"}) {
    for (size_t i = 0; i < files.size(); ++i) write_file(dir / files[i], before[i]);
    std::string command = "cd '" + dir.path() +
                          "' && find . -name '*.txt' -print0 | xargs -0 -P\"$(nproc)\"" +
                          per_run + " '" + SUMI_EXE + "' -i -o euc";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (size_t i = 0; i < files.size(); ++i)
      EXPECT_TRUE(read_file(dir / files[i]) ==
                  sumi_test::convert_text(before[i], OUT_EUC))
          << per_run << " " << files[i];
    EXPECT_EQ(read_file(dir / "d0/skip.me"), SJIS);
    for (int d = 0; d < 6; ++d)
      EXPECT_TRUE(temp_files(dir / ("d" + std::to_string(d))).empty()) << d;
  }
}

}  // namespace
}  // namespace sumi
