#include "cmd/root.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "net/client.h"

namespace cmd {
namespace {

// Whether the process that runs these arguments is still dumpable at the end: -1 when it cannot
// be told. Runs in a child, as the mark cannot be taken back.
int DumpableAfter(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::istringstream in;
    std::ostringstream out, err;
    config::Environment env{[](const std::string& name) -> std::optional<std::string> {
                              if (name == "HOME") return "/nonexistent/tvane-home";
                              return std::nullopt;
                            },
                            "/"};
    net::CurlTransport transport;
    Execute("0.0.29", args, {in, out, err}, transport, env);
    _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A command that reads the configuration holds the password and the token from then on; no
// core file may keep them.
TEST(RootTest, ReadingTheConfigurationMarksTheProcessNotDumpable) {
  const int before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  EXPECT_EQ(DumpableAfter({"--help"}), before);
  EXPECT_EQ(DumpableAfter({"config", "show"}), 0);
  EXPECT_EQ(DumpableAfter({"version"}), 0);
}

}  // namespace
}  // namespace cmd
