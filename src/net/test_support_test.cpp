#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/fake_service.h"
#include "support/run_tvane.h"

namespace testsupport {
namespace {

TEST(RunProgramTest, PassesExactlyTheGivenEnvironment) {
  setenv("TVANE_PARENT_ONLY", "1", 1);
  const RunResult result = RunProgram("/usr/bin/env", {}, {"A=1", "B=x y"}, "/");
  unsetenv("TVANE_PARENT_ONLY");
  EXPECT_EQ(result.out, "A=1\nB=x y\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(RunProgramTest, LargeInputAndBothOutputsDoNotBlock) {
  std::string input;
  for (int i = 0; input.size() < 3'000'000; ++i) input += "line " + std::to_string(i) + "\n";
  std::vector<std::string> args{"-"};
  for (int i = 0; i < 5000; ++i) args.push_back("/nonexistent/file-" + std::to_string(i));

  const RunResult result = RunProgram("/bin/cat", args, {}, "/", input);

  EXPECT_EQ(result.out, input);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 5000);
  EXPECT_EQ(result.status, 1);
}

TEST(RunProgramTest, ReportsStatusFailureToStartAndTimeout) {
  EXPECT_EQ(RunProgram("/bin/false", {}, {}, "/").status, 1);

  const RunResult missing = RunProgram("/nonexistent/program", {}, {}, "/");
  EXPECT_EQ(missing.status, 127);
  EXPECT_EQ(missing.err, "RunProgram: cannot start the program\n");

  const RunResult slow =
      RunProgram("/bin/sleep", {"30"}, {}, "/", std::nullopt, std::chrono::seconds(1));
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.status, 128 + 9);
}

TEST(SandboxTest, RunsInItsOwnDirectoriesRemovedAfterwards) {
  std::filesystem::path root;
  {
    Sandbox sandbox;
    root = sandbox.home().parent_path();
    for (const auto& dir : {sandbox.home(), sandbox.work_dir(), sandbox.tmp_dir()}) {
      EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
    }
    const RunResult pwd = RunProgram("/bin/pwd", {}, {}, sandbox.work_dir());
    EXPECT_EQ(pwd.out, sandbox.work_dir().string() + "\n");
    ASSERT_TRUE(Sandbox::WriteFile(sandbox.home() / ".tvane.yaml", "api_token: t\n"));
    EXPECT_EQ(Sandbox::ReadFile(sandbox.home() / ".tvane.yaml"), "api_token: t\n");
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

std::string Value(const std::vector<std::string>& env, const std::string& name) {
  for (const std::string& entry : env) {
    if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
  }
  return "<unset>";
}

TEST(SandboxTest, EnvironmentPointsTheAddressesAtTheService) {
  FakeService service;
  ASSERT_TRUE(service.ok());
  Sandbox sandbox;
  RunOptions options;
  options.service = &service;
  options.https = true;
  options.env = {{"TERRAVANE_API_TOKEN", "t"}, {"TERRAVANE_LOGIN_URL", "http://127.0.0.1:2/x"}};

  const std::vector<std::string> env = sandbox.Environment(options);

  const std::string base = service.HttpsBase();
  EXPECT_EQ(Value(env, "HOME"), sandbox.home().string());
  EXPECT_EQ(Value(env, "TMPDIR"), sandbox.tmp_dir().string());
  EXPECT_EQ(Value(env, "SSL_CERT_FILE"), service.CaFile());
  EXPECT_EQ(Value(env, "TERRAVANE_INDEXING_API_BASE"), base + "/indexing");
  EXPECT_EQ(Value(env, "TERRAVANE_PORTAL_API_BASE"), base + "/api");
  EXPECT_EQ(Value(env, "TERRAVANE_RELEASE_VERSION_URL"), base + "/dist/tvane/VERSION");
  EXPECT_EQ(Value(env, "TERRAVANE_LOGIN_URL"), "http://127.0.0.1:2/x");
  EXPECT_EQ(Value(env, "TERRAVANE_API_TOKEN"), "t");
  EXPECT_EQ(env.size(), 9u);

  const std::vector<std::string> closed = sandbox.Environment({});
  EXPECT_EQ(Value(closed, "TERRAVANE_INDEXING_API_BASE"), "http://127.0.0.1:1/indexing");
  EXPECT_EQ(Value(closed, "SSL_CERT_FILE"), "<unset>");
}

}  // namespace
}  // namespace testsupport
