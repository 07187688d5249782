/*
 * Exercises the helpers that other tests depend on, each against something real. The process
 * runner is tried with standard Unix programs, and a sandbox's directories and environment entries
 * are checked directly. The in-memory transport is compared with a fake service reached over HTTP,
 * then run alone against scripted answers. Each test builds its own helpers, so nothing scripted
 * or recorded carries over to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "net/client.h"
#include "support/fake_service.h"
#include "support/memory_transport.h"
#include "support/run_tvane.h"

namespace testsupport {
namespace {

TEST(RunProgramTest, PassesExactlyTheGivenEnvironment) {
  // Set in the parent so that a child which inherited the environment would print a third line. It
  // is removed before the expectations, so later tests in this process do not see it.
  setenv("TVANE_PARENT_ONLY", "1", 1);
  const RunResult result = RunProgram("/usr/bin/env", {}, {"A=1", "B=x y"}, "/");
  unsetenv("TVANE_PARENT_ONLY");
  EXPECT_EQ(result.out, "A=1\nB=x y\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(RunProgramTest, LargeInputAndBothOutputsDoNotBlock) {
  std::string input;
  // About 3 MB is far more than a pipe holds, so a runner that wrote all the input before reading
  // any output would deadlock with cat. The numbered lines make lost or reordered chunks show up
  // in the comparison.
  for (int i = 0; input.size() < 3'000'000; ++i) input += "line " + std::to_string(i) + "\n";
  std::vector<std::string> args{"-"};
  // Each missing file costs one line on stderr, some 50 bytes, so 5000 of them overfill that pipe
  // too. "-" comes first, so stdin is copied before these errors begin; cat carries on past them
  // and exits with 1.
  for (int i = 0; i < 5000; ++i) args.push_back("/nonexistent/file-" + std::to_string(i));

  const RunResult result = RunProgram("/bin/cat", args, {}, "/", input);

  EXPECT_EQ(result.out, input);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 5000);
  EXPECT_EQ(result.status, 1);
}

TEST(RunProgramTest, ReportsStatusFailureToStartAndTimeout) {
  EXPECT_EQ(RunProgram("/bin/false", {}, {}, "/").status, 1);

  const RunResult missing = RunProgram("/nonexistent/program", {}, {}, "/");
  // 127 is the shell's status for a command that was not found; the text in err comes from the
  // runner, as no program ran to write it.
  EXPECT_EQ(missing.status, 127);
  EXPECT_EQ(missing.err, "RunProgram: cannot start the program\n");

  const RunResult slow =
      RunProgram("/bin/sleep", {"30"}, {}, "/", std::nullopt, std::chrono::seconds(1));
  EXPECT_TRUE(slow.timed_out);
  // A process ended by a signal is reported as the shell does it, 128 plus the signal number:
  // SIGKILL is 9, giving 137.
  EXPECT_EQ(slow.status, 128 + 9);
}

TEST(SandboxTest, RunsInItsOwnDirectoriesRemovedAfterwards) {
  // Declared outside the block so that the path outlives the sandbox, whose destructor has run by
  // the time the path is checked for removal.
  std::filesystem::path root;
  {
    Sandbox sandbox;
    root = sandbox.home().parent_path();
    for (const auto& dir : {sandbox.home(), sandbox.work_dir(), sandbox.tmp_dir()}) {
      EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
    }
    // With no PWD in the empty environment, pwd prints the resolved directory, so this match also
    // needs work_dir() to be free of symbolic links.
    const RunResult pwd = RunProgram("/bin/pwd", {}, {}, sandbox.work_dir());
    EXPECT_EQ(pwd.out, sandbox.work_dir().string() + "\n");
    ASSERT_TRUE(Sandbox::WriteFile(sandbox.home() / ".tvane.yaml", "api_token: t\n"));
    EXPECT_EQ(Sandbox::ReadFile(sandbox.home() / ".tvane.yaml"), "api_token: t\n");
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

// Returns the first match. The "=" in the prefix keeps "HOME" from matching "HOMEPATH=x", and
// "<unset>" tells a missing variable from one set to nothing.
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
  // The login address is given explicitly to show that an entry here wins over the address derived
  // from the service.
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
  // Value() stops at the first match, so the count is what catches a second TERRAVANE_LOGIN_URL
  // left beside the override. A variable added to the environment changes this number.
  EXPECT_EQ(env.size(), 9u);

  // Without a service the addresses are still set, to port 1 on the loopback, but no certificate
  // file is named.
  const std::vector<std::string> closed = sandbox.Environment({});
  EXPECT_EQ(Value(closed, "TERRAVANE_INDEXING_API_BASE"), "http://127.0.0.1:1/indexing");
  EXPECT_EQ(Value(closed, "SSL_CERT_FILE"), "<unset>");
}

// The in-memory transport records a request as the fake service receives the same request
// from the HTTP client: method, target with its escapes and query order, and body.
TEST(MemoryTransportTest, RecordsWhatTheServiceReceivesOverHttp) {
  FakeService service;
  ASSERT_TRUE(service.ok());
  service.SetDefault(Answer::Json("{}"));
  MemoryTransport memory;
  memory.SetDefault(Answer::Json("{}"));
  // The cases cover a body set on a GET, an id of ".." that URL clean-up could collapse, a
  // placeholder inside the path's own query, parameters out of alphabetical order, and an empty
  // body as against none.
  struct Case {
    std::string method, path;
    net::Params path_params;
    net::Query query;
    std::optional<std::string> body;
  } cases[] = {
      {"GET", "/g/{id}/x", {{"id", "a/b c?é"}}, {}, "not sent with GET"},
      {"DELETE", "/g/{id}", {{"id", ".."}}, {}, std::nullopt},
      {"POST", "/b?exportTo=t&batchId={id}", {{"id", "b&1 x"}}, {}, R"({"name":"A \"B\""})"},
      {"GET", "/lv/", {}, net::Query::ByName({{"size", "10"}, {"page", "2"}, {"search", "Oak & Elm"}}), std::nullopt},
      {"GET", "/ac", {}, net::Query::AsGiven({{"type", "my city"}, {"search", "O/k"}}), std::nullopt},
      {"PATCH", "/p?x=1", {}, net::Query::ByName({{"y", "2"}}), ""},
  };
  net::CurlTransport http;
  std::ostringstream report;
  for (const Case& c : cases) {
    service.ClearRequests();
    memory.ClearRequests();
    net::Request r;
    r.method = c.method;
    r.path = c.path;
    r.path_params = c.path_params;
    r.query = c.query;
    r.body = c.body;
    r.headers = {{"X-Case", c.path}};
    // The two bases differ in scheme and host but share the "/indexing" prefix, so the recorded
    // targets can be compared whole.
    r.base = service.HttpBase() + "/indexing";
    EXPECT_TRUE(http.Send(r, report).received) << c.path;
    r.base = "https://tvane.test/indexing";
    EXPECT_TRUE(memory.Send(r, report).received) << c.path;

    // These must be ASSERTs: reading element 0 of an empty list below would be undefined. The
    // lists are cleared for each case, so that element is this case's request.
    ASSERT_EQ(service.Requests().size(), 1u);
    ASSERT_EQ(memory.Requests().size(), 1u);
    const RecordedRequest wire = service.Requests()[0];
    const RecordedRequest kept = memory.Requests()[0];
    EXPECT_EQ(kept.method, wire.method);
    EXPECT_EQ(kept.target, wire.target);
    EXPECT_EQ(kept.path, wire.path);
    EXPECT_EQ(kept.query, wire.query);
    EXPECT_EQ(kept.body, wire.body) << c.path;
    // Only the header set by the case is compared, since libcurl adds some of its own, such as
    // Host.
    EXPECT_EQ(kept.Header("X-Case"), wire.Header("X-Case"));
  }
  EXPECT_EQ(report.str(), "");
}

// A body that goes to a sink arrives in pieces; an answer dropped or cut short is no response,
// told in one line as the HTTP client tells it.
TEST(MemoryTransportTest, AnswersFromItsScript) {
  MemoryTransport memory;
  const std::string big(40000, 'x');
  Answer cut = Answer::Text(big, "application/pdf");
  cut.cut_after = 20000;
  memory.On("GET", "/big", Answer::Text(big, "application/pdf", 203));
  memory.On("GET", "/cut", cut);
  memory.On("GET", "/gone", Answer::Drop());
  memory.On("GET", "/x?exact=1", Answer::Json(R"({"exact":true})"));
  // `received` is about delivery, not success: an unscripted target is a received 404, while a cut
  // answer keeps its status of 200 but is not received. Without a sink the partial body is
  // withheld; with one, 20000 bytes have already been handed over. Three pieces for 40000 bytes
  // and two for 20000 fit full pieces of 13334 to 19999 bytes with a shorter last one.
  struct Case {
    std::string path;
    bool sink;
    bool received;
    long status;
    std::string body;
    size_t sunk, pieces;
    std::string report;
  } cases[] = {
      {"/big", false, true, 203, big, 0, 0, ""},
      {"/big", true, true, 203, "", big.size(), 3, ""},
      {"/cut", true, false, 200, "", 20000, 2,
       "No response from tvane.test:443: the answer stopped after 20000 of its 40000 bytes\n"},
      {"/cut", false, false, 200, "", 0, 0,
       "No response from tvane.test:443: the answer stopped after 20000 of its 40000 bytes\n"},
      {"/gone", false, false, 0, "", 0, 0, "No response from tvane.test:443: the connection closed without an answer\n"},
      {"/x?exact=1", false, true, 200, R"({"exact":true})", 0, 0, ""},
      {"/x?other=1", false, true, 404, R"({"error":"not scripted"})", 0, 0, ""},
  };
  for (const Case& c : cases) {
    net::Request r;
    // The base names no port, so the 443 in the expected reports is the default for https.
    r.base = "https://tvane.test";
    r.path = c.path;
    std::string sunk;
    size_t pieces = 0;
    // The sink is set only where the case asks for it, as its presence decides whether the bytes
    // land in `sunk` or in the response's body.
    if (c.sink) {
      r.body_sink = [&](std::string_view bytes, std::string&) {
        sunk.append(bytes);
        ++pieces;
        return true;
      };
    }
    // A fresh stream for each case lets the whole text be compared, which also catches a failure
    // reported twice.
    std::ostringstream report;
    const net::Response res = memory.Send(r, report);
    EXPECT_EQ(res.received, c.received) << c.path;
    EXPECT_EQ(res.status, c.status) << c.path;
    EXPECT_EQ(res.body, c.body) << c.path;
    EXPECT_EQ(sunk.size(), c.sunk) << c.path;
    EXPECT_EQ(pieces, c.pieces) << c.path;
    EXPECT_EQ(report.str(), c.report) << c.path;
  }
}

}  // namespace
}  // namespace testsupport
