/*
 * Exercises the file helpers against real files, links, pipes and devices, comparing exact error
 * texts as well as contents. Most tests go through a fixture that writes input files into its
 * folder and hands back their paths. The mapping tests depend on process-wide state: one FileText
 * at a time holds the SIGBUS guard, and its destructor frees the guard for the next.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "base/test_folder.h"

namespace base {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  std::string Write(const std::string& name, const std::string& content) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller gets the path to read.
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }

  TestFolder folder_{"tvane-file-io"};
};

TEST(FileErrorText, PhrasesTheOperationThePathAndTheSystemError) {
  EXPECT_EQ(FileError("open", "a.json", ENOENT), "open a.json: no such file or directory");
  EXPECT_EQ(FileError("write", "standard output", ENOSPC), "write standard output: no space left on device");
  EXPECT_EQ(FileError("open", "a.yaml", ENOENT, ErrorCase::kAsSystem), "open a.yaml: No such file or directory");
  // An empty path still leaves the space after the operation, hence "rename :".
  EXPECT_EQ(FileError("rename", "", EISDIR), "rename : is a directory");
}

// A folder opens read-only without error and fails only at the first read, so its message begins
// with "read" where the missing file's begins with "open".
TEST_F(FileIoTest, ReadsWholeFilesAndRegularFilesOnly) {
  const std::string text = Write("text.json", "{\"a\":1}\n");
  const std::string empty = Write("empty.json", "");
  fs::create_directory(Path("folder"));
  fs::create_symlink(text, Path("link.json"));
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string whole_error;  // "-": not read whole (it would wait for a writer)
    std::string whole;
    std::optional<std::string> regular;
  } cases[] = {
      {text, "", "{\"a\":1}\n", "{\"a\":1}\n"},
      {Path("link.json"), "", "{\"a\":1}\n", "{\"a\":1}\n"},
      {empty, "", "", ""},
      {Path("missing.json"), "open " + Path("missing.json") + ": no such file or directory", "", std::nullopt},
      {Path("folder"), "read " + Path("folder") + ": is a directory", "", std::nullopt},
      {"/dev/null", "", "", std::nullopt},
      {Path("pipe"), "-", "", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.whole_error != "-") {
      // Text already in the string shows that reading appends, and that a failed open or read
      // leaves it alone.
      std::string content = "before:";
      EXPECT_EQ(ReadWholeFile(c.path, &content), c.whole_error) << c.path;
      EXPECT_EQ(content, "before:" + c.whole) << c.path;
    }
    // The pipe is tried here as well: the non-blocking open returns without a writer, and the file
    // type check then turns it down.
    EXPECT_EQ(ReadRegularFile(c.path), c.regular) << c.path;
  }
}

TEST_F(FileIoTest, LargeFilesReadWhole) {
  std::string big(3 << 20, 'x');
  // Marks each 4096-byte block with a letter: block 0 gets 'a', block 1 'b', block 26 'a' again.
  // Neighbouring 64 KiB reads thus differ, and a swapped or repeated one shows.
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i / 4096 % 26);
  const std::string path = Write("big.json", big);
  std::string content;
  EXPECT_EQ(ReadWholeFile(path, &content), "");
  EXPECT_TRUE(content == big);
  EXPECT_TRUE(ReadRegularFile(path) == big);
  FileText mapped;
  EXPECT_EQ(mapped.Open(path), "");
  EXPECT_TRUE(mapped.text() == big);
}

TEST(WriteAllTest, WritesEverythingOrTellsTheError) {
  // A non-blocking pipe fills long before a megabyte: the writer must wait for the reader.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  std::string sent(1 << 20, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7);
  std::string received;
  // Must run beside WriteAll, which polls without a timeout once the pipe is full and would
  // otherwise never return.
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  });
  EXPECT_EQ(WriteAll(fds[1], sent), 0);
  // Closing the write end makes the reader's read() return 0; joining before that would hang.
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes arrived";

  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(WriteAll(full, "data"), ENOSPC);
  close(full);
  EXPECT_EQ(WriteAll(-1, "data"), EBADF);
  EXPECT_EQ(WriteAll(-1, ""), 0) << "nothing to write is no write";
}

TEST_F(FileIoTest, MappedTextSeesAFileCutShortWhileRead) {
  const std::string path = Write("batch.json", std::string(64 << 10, 'a'));
  FileText file;
  ASSERT_EQ(file.Open(path), "");
  EXPECT_EQ(file.text().size(), size_t{64} << 10);
  EXPECT_EQ(file.Changed(), "");
  EXPECT_FALSE(file.Cut());

  // Another process shortens the file: reading past its new end must not end the program.
  ASSERT_EQ(truncate(path.c_str(), 100), 0);
  size_t zeros = 0;
  // The reading itself triggers the cut. With 4096-byte pages, bytes 100 to 4095 read as zeros
  // without a fault, while byte 4096 raises SIGBUS and the handler puts zero pages from there to
  // the end. Cut() is false until then.
  for (char c : file.text()) zeros += c == '\0';
  EXPECT_GT(zeros, 0u);
  EXPECT_TRUE(file.Cut());
  EXPECT_EQ(file.Changed(), "read " + path + ": file changed while it was read");
}

TEST_F(FileIoTest, MappedTextOfFilesThatCannotBeMapped) {
  FileText empty;
  // An empty file is never mapped, so this object leaves the guard free for the mapping further
  // down.
  EXPECT_EQ(empty.Open(Write("empty.json", "")), "");
  EXPECT_EQ(empty.text(), "");
  EXPECT_EQ(empty.Changed(), "");

  FileText missing;
  EXPECT_EQ(missing.Open(Path("missing.json")), "open " + Path("missing.json") + ": no such file or directory");

  // Only one mapping is watched at a time; a second file is read into memory instead.
  FileText first, second;
  EXPECT_EQ(first.Open(Write("one.json", "[1]")), "");
  EXPECT_EQ(second.Open(Write("two.json", "[2]")), "");
  EXPECT_EQ(first.text(), "[1]");
  EXPECT_EQ(second.text(), "[2]");
}

}  // namespace
}  // namespace base
