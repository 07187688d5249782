// scripts/try, the README's first command, run whole against the built tvane and tvane-sandbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;

// Whether any running process has `text` in its command line.
bool ProcessMentions(const std::string& text) {
  // An entry without a readable cmdline, such as /proc/meminfo, just leaves the stream empty and
  // matches nothing. The arguments in cmdline are separated by NUL bytes, which the string keeps,
  // so a text is found only when it lies within one argument.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline");
    std::stringstream cmdline;
    cmdline << in.rdbuf();
    if (cmdline.str().find(text) != std::string::npos) return true;
  }
  return false;
}

class Tryout : public testing::Test {
 protected:
  testsupport::RunResult RunTry(const std::string& tvane) {
    // TMPDIR points into this test's own sandbox, which is what lets ExpectNothingLeft look in a
    // single folder and search the processes for that same path.
    return testsupport::RunProgram(
        "/bin/bash", {std::string(TVANE_SOURCE_DIR) + "/scripts/try"},
        {"PATH=/usr/local/bin:/usr/bin:/bin", "TMPDIR=" + sandbox_.tmp_dir().string(),
         "TVANE_BIN=" + tvane, std::string("TVANE_SANDBOX_BIN=") + TVANE_SANDBOX_BINARY},
        sandbox_.work_dir(), std::nullopt, std::chrono::seconds(180));
  }
  // The throwaway home, database and sandbox process are all gone.
  void ExpectNothingLeft() {
    // Holds only once the script has returned: while it runs, its temporary files may still be
    // there.
    EXPECT_TRUE(fs::is_empty(sandbox_.tmp_dir()));
    EXPECT_FALSE(ProcessMentions(sandbox_.tmp_dir().string()));
  }

  testsupport::Sandbox sandbox_;
};

TEST_F(Tryout, EveryStepPrintsWhatItShould) {
  testsupport::RunResult r = RunTry(TVANE_BINARY);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("!!!"), std::string::npos) << r.out;
  for (const char* line :
       {"\nLogin success.\n", "\nDocument IDs:\n", "\nBatch ID:\n", "\nBatch Name: SMITH documents\n",
        "\nPDF saved to: ", "\n### Stop the sandbox\n", "\nAll 11 steps printed what they should.\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  ExpectNothingLeft();
}

TEST_F(Tryout, FailingStepsEndWithStatusOneAndStillStopTheSandbox) {
  // /bin/false prints nothing and exits with 1, so both the status check and the expected-line
  // check must fail, while the sandbox binary is still the real one.
  testsupport::RunResult r = RunTry("/bin/false");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("!!! tvane ended with status 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("!!! expected a line matching: ^Login success\\.$"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("check(s) failed in 11 steps."), std::string::npos) << r.out;
  ExpectNothingLeft();
}

}  // namespace
