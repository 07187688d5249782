/*
 * Checks FileWriter and ReplaceFile against real files in a fresh folder for each test, reading
 * back content, permissions and the list of names. The name list is what shows a leftover
 * temporary file, since the writer puts it beside its target. The file size limit and the signals
 * are tried in a forked child, which reports through its wait status because a failed expectation
 * there would not reach the parent's test run.
 */
#include "base/file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/test_folder.h"

namespace base {
namespace {

namespace fs = std::filesystem;

class FileWriterTest : public testing::Test {
 protected:
  // The umask belongs to the whole process and trims the mode of new files, so a fixed 022 makes
  // the expected modes independent of the caller's; TearDown puts the old one back.
  void SetUp() override { old_umask_ = umask(022); }
  void TearDown() override { umask(old_umask_); }

  std::string Path(const std::string& name) const { return folder_.Path(name); }
  // A missing file reads as "", the same as an empty one; the replace test counts on this before a
  // new file is committed.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // The stream is a temporary, closed at the end of its statement, so the content is written out
  // before chmod. The chmod is needed because the umask trims a new file's mode and an existing
  // file would keep its own.
  static void Write(const std::string& path, const std::string& content, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << content;
    chmod(path.c_str(), mode);
  }
  // Gives the permission bits with setuid, setgid and sticky but without the file type; 0 when
  // stat fails.
  static unsigned Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // directory_iterator gives names in no fixed order, and the tests compare whole vectors.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs `body` in a child process; returns its wait status.
  static int InChild(const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
      body();
      // Returning instead would run the rest of the test a second time in the child and remove the
      // folder the parent still uses.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  // Must stay above dir_, which refers into it: members are built in the order of their
  // declaration.
  TestFolder folder_{"tvane-base"};
  const fs::path& dir_ = folder_.root();
  mode_t old_umask_ = 022;
};

TEST_F(FileWriterTest, ReplacesWithTheModeOfTheOldFileOrOfANewOne) {
  struct Case {
    std::string name;
    int old_mode;  // -1: no old file
    FileWriter::Options options;
    unsigned mode;
  };
  const std::vector<Case> cases = {
      {"new file, less the umask", -1, {}, 0644},
      {"new file, owner only without the umask", -1, {.mode = 0600, .umask = false}, 0600},
      {"old file keeps its mode", 0640, {}, 0640},
      {"old file takes the given mode", 0664, {.mode = 0600, .umask = false, .keep_mode = false}, 0600},
  };
  for (const Case& c : cases) {
    const std::string path = Path("out.json");
    // The cases share one name, so the file of the case before must go, or its mode would count as
    // an old file's.
    fs::remove(path);
    if (c.old_mode >= 0) Write(path, "old content, longer than the new", static_cast<mode_t>(c.old_mode));
    FileWriter file;
    ASSERT_TRUE(file.Open(path, c.options)) << c.name << ": " << file.Error();
    EXPECT_TRUE(file.Write("{\"a\":"));
    EXPECT_TRUE(file.Write("1}\n"));
    // Nothing may show at the target before Commit, even after both writes.
    EXPECT_EQ(Read(path), c.old_mode >= 0 ? "old content, longer than the new" : "") << c.name;
    EXPECT_TRUE(file.Commit()) << c.name << ": " << file.Error();
    EXPECT_EQ(Read(path), "{\"a\":1}\n") << c.name;
    EXPECT_EQ(Mode(path), c.mode) << c.name;
    EXPECT_EQ(Names(), std::vector<std::string>{"out.json"}) << c.name;
  }
}

TEST_F(FileWriterTest, ClearedContentStartsAgain) {
  FileWriter file;
  ASSERT_TRUE(file.Open(Path("out.bin")));
  ASSERT_TRUE(file.Write("a partial answer"));
  // The dropped text is longer than the new one on purpose: 16 bytes against 3. A file not cut
  // back would keep an old tail, and a write position left at 16 would put zero bytes before
  // "new".
  ASSERT_TRUE(file.Clear());
  ASSERT_TRUE(file.Write("new"));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Read(Path("out.bin")), "new");
}

TEST_F(FileWriterTest, KeepsASymbolicLinkAndReplacesItsTarget) {
  fs::create_directory(dir_ / "real");
  Write(Path("real/file.json"), "old", 0600);
  // The link's text is relative, so it has to be resolved from the link's folder and not from the
  // working directory.
  fs::create_symlink("real/file.json", dir_ / "link.json");
  EXPECT_EQ(ReplaceFile(Path("link.json"), "new"), "");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.json"));
  EXPECT_EQ(Read(Path("real/file.json")), "new");
  // 0600 comes from the old file; a new one would have got 0644 under the umask of 022.
  EXPECT_EQ(Mode(Path("real/file.json")), 0600u);

  // A link to a file not there yet creates it where the link leads.
  fs::create_symlink("real/later.json", dir_ / "dangling.json");
  EXPECT_EQ(ReplaceFile(Path("dangling.json"), "made"), "");
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.json"));
  EXPECT_EQ(Read(Path("real/later.json")), "made");
}

TEST_F(FileWriterTest, AbandonedOrDestroyedLeavesTheOldFileAndNoTemporary) {
  Write(Path("keep.json"), "old");
  {
    FileWriter dropped;
    ASSERT_TRUE(dropped.Open(Path("keep.json")));
    ASSERT_TRUE(dropped.Write("half"));
    // These are keep.json and the temporary file; the destructor at the end of this block has to
    // remove the second.
    EXPECT_EQ(Names().size(), 2u);
  }
  FileWriter abandoned;
  ASSERT_TRUE(abandoned.Open(Path("keep.json")));
  ASSERT_TRUE(abandoned.Write("half"));
  abandoned.Abandon();
  EXPECT_FALSE(abandoned.Commit());
  EXPECT_EQ(Read(Path("keep.json")), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"keep.json"});
}

TEST_F(FileWriterTest, FailuresNameTheOperationAndThePath) {
  fs::create_directory(dir_ / "folder");
  struct Case {
    std::string path;
    std::string error;  // after the path given
  };
  const std::vector<Case> cases = {
      {Path("folder"), "open " + Path("folder") + ": is a directory"},
      {Path("missing/out.json"), "open " + Path("missing/out.json") + ": no such file or directory"},
      {"/dev/full", "write /dev/full: no space left on device"},
      {"", "open : no such file or directory"},
  };
  for (const Case& c : cases) {
    FileWriter file;
    // The chain stops at the first step that fails, so the error belongs to that step: /dev/full
    // can be opened but takes no bytes, while the other paths already fail in Open.
    const bool done = file.Open(c.path) && file.Write("content") && file.Commit();
    EXPECT_FALSE(done) << c.path;
    EXPECT_EQ(file.Error(), c.error);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
  // A device is written in place, not replaced.
  EXPECT_EQ(ReplaceFile("/dev/null", "content"), "");
  // A file renamed over /dev/null would leave a regular file there, which S_ISCHR tells apart from
  // the device.
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(FileWriterTest, AFileSizeLimitIsAWriteErrorAndTheTemporaryGoes) {
  Write(Path("keep.json"), "old");
  const int status = InChild([this] {
    // The limit holds for the child alone. Passing it raises SIGXFSZ, which by default ends the
    // process, so a normal exit below shows that the write of 1000 bytes failed with an error
    // instead.
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    FileWriter file;
    const bool done = file.Open(Path("keep.json")) && file.Write(std::string(1000, 'x')) && file.Commit();
    // The conditional takes the whole && expression: 0 only if the chain failed with exactly this
    // text. _exit skips the destructor of file, so the temporary file must already have been
    // removed by the failure itself.
    _exit(!done && file.Error() == "write " + Path("keep.json") + ": file too large" ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read(Path("keep.json")), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"keep.json"});
}

// A signal that ends the program mid-way removes the temporary file and still ends it; one the
// program was told to ignore stays ignored.
TEST_F(FileWriterTest, EndingSignalsRemoveTheTemporaryFile) {
  struct Case {
    int signal;
    bool ignored;
  };
  for (Case c : {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGHUP, true}}) {
    Write(Path("keep.json"), "old");
    const int status = InChild([&] {
      // Set before Open, so that the writer finds the signal ignored when it starts.
      if (c.ignored) signal(c.signal, SIG_IGN);
      FileWriter file;
      if (!file.Open(Path("keep.json")) || !file.Write("partial")) _exit(2);
      raise(c.signal);
      // Reached only if the signal did not end the child. The exit codes tell the outcomes apart:
      // 2 for a writer that did not start, 3 for one that could not finish after the signal, 0 for
      // success.
      _exit(file.Write(" and the rest") && file.Commit() ? 0 : 3);
    });
    if (c.ignored) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(Read(Path("keep.json")), "partial and the rest");
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.signal;
      // The child must die by the very signal it was sent, not by a plain exit from a handler, so
      // that its parent can see why it ended.
      EXPECT_EQ(WTERMSIG(status), c.signal);
      EXPECT_EQ(Read(Path("keep.json")), "old");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.json"}) << c.signal;
  }
}

TEST_F(FileWriterTest, UniqueFilesAreOwnerOnlyAndNamedByThePattern) {
  for (int i = 0; i < 3; ++i) {
    FileWriter file;
    ASSERT_TRUE(file.OpenUnique(dir_.string(), "D-7.", ".pdf"));
    EXPECT_FALSE(fs::exists(file.path()));
    ASSERT_TRUE(file.Write("%PDF"));
    ASSERT_TRUE(file.Commit()) << file.Error();
    const std::string prefix = dir_.string() + "/D-7.";
    ASSERT_TRUE(file.path().starts_with(prefix) && file.path().ends_with(".pdf")) << file.path();
    // The 4 is the length of ".pdf". For "/t/D-7.123.pdf" the prefix has 7 of 14 characters, which
    // leaves 14 - 7 - 4 = 3, the "123". The assertion above keeps this subtraction from wrapping.
    const std::string digits = file.path().substr(prefix.size(), file.path().size() - prefix.size() - 4);
    EXPECT_TRUE(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) << file.path();
    EXPECT_EQ(Read(file.path()), "%PDF");
    EXPECT_EQ(Mode(file.path()), 0600u);
  }
  EXPECT_EQ(Names().size(), 3u);

  FileWriter refused;
  EXPECT_FALSE(refused.OpenUnique(dir_.string(), "a/b.", ".pdf"));
  // The "*" stands where the digits would have gone, as no name was chosen.
  EXPECT_EQ(refused.Error(), "open " + dir_.string() + "/a/b.*.pdf: invalid argument");
  EXPECT_EQ(Names().size(), 3u);
}

}  // namespace
}  // namespace base
