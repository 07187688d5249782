#include "cmd/output.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace cmd {
namespace {

// Everything that can be read from the descriptor without waiting.
std::string Available(int fd) {
  std::string text;
  char buf[1 << 16];
  // Without O_NONBLOCK the last read would hang while a write end is still open, as open[1] is in
  // the failure case.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  return text;
}

TEST(FdOutput, DeliversSmallAndLargeWritesInOrder) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Nothing reads until the writing is over, so the pipe has to hold the whole text: 1 + 65535 + 1
  // + 100000 + 2 = 165539 bytes, more than the usual 64 KiB.
  fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
  const std::string large(100000, 'x');  // larger than the buffer: written past it
  const std::string expected = "a" + std::string(65535, 'b') + "c" + large + "d\n";
  {
    FdOutput buffer(p[1]);
    std::ostream out(&buffer);
    out << 'a' << std::string(65535, 'b') << 'c';  // fills the buffer exactly, then one more
    out << large << "d\n";
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(buffer.error(), 0);
  }
  close(p[1]);
  EXPECT_EQ(Available(p[0]), expected);
  close(p[0]);
}

TEST(FdOutput, StopsWritingAfterTheFirstFailure) {
  // With the default action the write to a pipe without a reader would end the test process
  // instead of returning EPIPE.
  signal(SIGPIPE, SIG_IGN);
  int closed[2], open[2];
  ASSERT_EQ(pipe(closed), 0);
  ASSERT_EQ(pipe(open), 0);
  close(closed[0]);
  FdOutput buffer(closed[1]);
  std::ostream out(&buffer);
  out << "lost" << std::flush;
  EXPECT_FALSE(out);
  EXPECT_EQ(buffer.error(), EPIPE);
  // The same descriptor now leads to a reader: nothing more may reach it.
  dup2(open[1], closed[1]);
  // Resets the stream's state but not the error kept in the FdOutput, so the next output does
  // reach the buffer and has to be refused there.
  out.clear();
  out << "after" << std::string(100000, 'y') << std::flush;
  EXPECT_FALSE(out);
  EXPECT_EQ(buffer.error(), EPIPE);
  EXPECT_EQ(Available(open[0]), "");
  for (int fd : {closed[1], open[0], open[1]}) close(fd);
}

TEST(FdOutput, FullDeviceFailsAtTheFlush) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  FdOutput buffer(fd);
  std::ostream out(&buffer);
  out << "held in the buffer";
  // The text is far shorter than the buffer, so no write has been tried yet and the full device
  // cannot show before the flush.
  EXPECT_TRUE(out);
  EXPECT_EQ(buffer.error(), 0);
  out.flush();
  EXPECT_FALSE(out);
  EXPECT_EQ(buffer.error(), ENOSPC);
  close(fd);
}

// Runs straight from where they stand: after what the buffer holds, in order, more of them than
// one writev takes, empty ones among them, through a pipe that takes a few KB at a time and
// does not wait (each write takes what fits, often a run in part).
TEST(FdOutput, WritesRunsDirectlyAfterWhatItHolds) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  fcntl(p[1], F_SETPIPE_SZ, 4096);
  fcntl(p[1], F_SETFL, O_NONBLOCK);
  std::vector<std::string> texts;
  std::string expected = "held";
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (int j = 0; i % 7 != 0 && j < i % 300; ++j) text += static_cast<char>('a' + (i + j) % 26);
    expected += text;
    texts.push_back(std::move(text));
  }
  std::vector<iovec> runs;
  for (std::string& t : texts) runs.push_back(iovec{t.data(), t.size()});
  std::string read_back;
  std::thread reader([&] {
    char buf[1000];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) read_back.append(buf, static_cast<size_t>(n));
  });
  {
    FdOutput buffer(p[1]);
    std::ostream out(&buffer);
    out << "held";
    EXPECT_EQ(buffer.WriteDirect(runs.data(), runs.size()), 0);
    EXPECT_EQ(buffer.error(), 0);
  }
  close(p[1]);
  reader.join();
  close(p[0]);
  EXPECT_EQ(read_back.size(), expected.size());
  EXPECT_TRUE(read_back == expected);
}

// A failure of the runs' own write is the caller's to remember.
TEST(FdOutput, FailedDirectWriteIsRememberedOnlyWhenSaidSo) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  FdOutput buffer(fd);
  std::string text = "run";
  iovec run{text.data(), text.size()};
  EXPECT_EQ(buffer.WriteDirect(&run, 1), ENOSPC);
  EXPECT_EQ(buffer.error(), 0);
  buffer.Fail(ENOSPC);
  EXPECT_EQ(buffer.error(), ENOSPC);
  close(fd);
}

TEST(StatusAfterOutput, ByWriteError) {
  struct Case {
    int status, write_error, want;
    std::string err;
  } cases[] = {
      {0, 0, 0, ""},
      {1, 0, 1, ""},
      {0, EPIPE, 141, ""},
      {1, EPIPE, 141, ""},
      {0, ENOSPC, 1, "Error: write standard output: no space left on device\n"},
      {0, EIO, 1, "Error: write standard output: input/output error\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(StatusAfterOutput(c.status, c.write_error, err), c.want) << c.write_error;
    EXPECT_EQ(err.str(), c.err);
  }
}

}  // namespace
}  // namespace cmd
