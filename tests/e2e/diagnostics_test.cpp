// What standard error adds for the user: the line per request of TVANE_DEBUG=1, and the hints after
// failures that the credentials or the user's settings explain.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::Sandbox;

const std::string kBatches = "/indexing/document-groups/g1/batches";

// The lines of a text that start with `prefix` (or, with `keep` false, all the others).
std::vector<std::string> Lines(const std::string& text, const std::string& prefix, bool keep = true) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix) == keep) lines.push_back(line);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

RunOptions Debugging(RunOptions options) {
  options.env.emplace_back("TVANE_DEBUG", "1");
  return options;
}

// Each request on the wire ends with one line; without TVANE_DEBUG the run is the same but for
// those lines.
TEST(DebugLog, OneLinePerRequestOnTheWire) {
  const std::string kDuration = R"( bytes [0-9]+ ms )";
  struct Case {
    std::string name;
    bool https;
    std::vector<std::string> args;
    std::function<void(FakeService&)> script;
    // Patterns of the lines, "BASE" standing for the service's address.
    std::vector<std::string> lines;
  } cases[] = {
      {"a redirect followed on the same connection",
       false,
       {"batch", "list"},
       [](FakeService& svc) {
         svc.On("GET", kBatches, Answer::Redirect(302, "/indexing/moved"));
         svc.On("GET", "/indexing/moved", Answer::Json("[1]"));
       },
       {"tvane: GET BASE" + kBatches + " HTTP/1\\.1 302 [0-9]+" + kDuration + "new connection",
        "tvane: GET BASE/indexing/moved HTTP/1\\.1 200 3" + kDuration + "reused connection"}},
      {"over HTTPS, the query kept",
       true,
       {"landvalidations", "list", "all"},
       [](FakeService& svc) { svc.SetDefault(Answer::Json(R"({"total":1,"data":[]})")); },
       {"tvane: GET BASE/indexing/document-groups/g1/land-validations/\\?compact=1&page=1&size=10000 HTTP/1\\.1 "
        "200 21" +
        kDuration + "new connection"}},
      {"no answer",
       false,
       {"batch", "info", "B"},
       [](FakeService& svc) { svc.On("GET", kBatches + "/B", Answer::Drop()); },
       {"tvane: GET BASE" + kBatches + "/B - - 0" + kDuration + "new connection: .+"}},
      {"a search, whose own lines go to standard output",
       false,
       {"search", "create", "--tag", "A"},
       [](FakeService& svc) { svc.SetDefault(Answer::Drop()); },
       {"tvane: POST BASE/api/document-groups/g1/searches/ - - 0" + kDuration + "new connection: .+"}},
      {"a POST with a body, refused",
       false,
       {"batch", "create", "name"},
       [](FakeService& svc) { svc.SetDefault(Answer::Json(R"({"error":"no"})", 422)); },
       {"tvane: POST BASE" + kBatches + " HTTP/1\\.1 422 14" + kDuration + "new connection"}},
  };
  for (const Case& c : cases) {
    FakeService svc;
    c.script(svc);
    Sandbox box;
    RunOptions options = e2e::WithService(svc);
    options.https = c.https;
    const RunResult plain = box.Run(c.args, options);
    const RunResult debug = box.Run(c.args, Debugging(options));
    EXPECT_EQ(debug.out, plain.out) << c.name;
    EXPECT_EQ(debug.status, plain.status) << c.name;
    EXPECT_EQ(Joined(Lines(debug.err, "tvane: ", false)), plain.err) << c.name;
    EXPECT_EQ(Lines(plain.err, "tvane: ").size(), 0u) << c.name;
    const std::vector<std::string> lines = Lines(debug.err, "tvane: ");
    ASSERT_EQ(lines.size(), c.lines.size()) << c.name << "\n" << debug.err;
    const std::string base = std::regex_replace(c.https ? svc.HttpsBase() : svc.HttpBase(), std::regex("\\."), "\\.");
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string pattern = std::regex_replace(c.lines[i], std::regex("BASE"), base);
      EXPECT_TRUE(std::regex_match(lines[i], std::regex(pattern))) << c.name << "\n" << lines[i] << "\n" << pattern;
    }
  }
}

// Neither the password nor the token nor the credentials of an address show, while the lines of
// the login and of a command sending the token do.
TEST(DebugLog, NoSecrets) {
  FakeService svc;
  svc.On("POST", "/v1/login", Answer::Json(R"({"token":"tok-5ecret"})"));
  svc.On("GET", kBatches, Answer::Json("[]", 401));
  Sandbox box;
  const RunResult login = box.Run({"login", "--email", "e@x", "--password", "pw-5ecret"},
                                  Debugging({.env = {{"TERRAVANE_DOCUMENT_GROUP_ID", "g1"}}, .service = &svc}));
  ASSERT_EQ(login.status, 0) << login.err;
  EXPECT_EQ(Lines(login.err, "tvane: POST ").size(), 1u) << login.err;
  const std::string with_userinfo = "http://ui-user:ui-5ecret@127.0.0.1:" + std::to_string(svc.HttpPort()) + "/indexing";
  for (const RunOptions& options :
       {Debugging({.service = &svc}),
        Debugging({.env = {{"TERRAVANE_INDEXING_API_BASE", with_userinfo}}, .service = &svc})}) {
    const RunResult r = box.Run({"batch", "list"}, options);
    ASSERT_EQ(Lines(r.err, "tvane: GET http://127.0.0.1:").size(), 1u) << r.err;
    for (const std::string_view secret : {"5ecret", "ui-user"}) {
      EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    }
    EXPECT_EQ(svc.Requests().back().Header("Authorization"), "Bearer tok-5ecret");
  }
  EXPECT_EQ(login.err.find("5ecret"), std::string::npos) << login.err;
}

// A failure that the token, the trusted certificates, a proxy or a missing viewer explain adds
// one line starting "Hint: "; others add none.
TEST(Hints, AfterFailuresTheUserCanFix) {
  const std::string kToken = "Hint: the service refused the token: run `tvane login`";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::function<void(FakeService&)> script;
    std::function<void(RunOptions&, const Sandbox&)> setup;
    std::vector<std::string> hints;
  } cases[] = {
      {"401 to a request with the token",
       {"batch", "list"},
       [](FakeService& svc) { svc.SetDefault(Answer::Json(R"({"error":"expired"})", 401)); },
       nullptr,
       {kToken}},
      {"403 to every page: once",
       {"landvalidations", "list", "all"},
       [](FakeService& svc) { svc.SetDefault(Answer::Json(R"({"total":25000,"data":[]})", 403)); },
       nullptr,
       {kToken}},
      {"401 to a search, whose own lines go to standard output",
       {"search", "create", "--tag", "A"},
       [](FakeService& svc) { svc.SetDefault(Answer::Json("{}", 401)); },
       nullptr,
       {kToken}},
      {"401 to the login itself",
       {"login", "--email", "e@x", "--password", "p"},
       [](FakeService& svc) { svc.SetDefault(Answer::Json(R"({"error":"wrong password"})", 401)); },
       nullptr,
       {}},
      {"500", {"batch", "list"}, [](FakeService& svc) { svc.SetDefault(Answer::Json("{}", 500)); }, nullptr, {}},
      {"a certificate not trusted",
       {"batch", "list"},
       nullptr,
       [](RunOptions& options, const Sandbox&) {
         options.https = true;
         options.unset.push_back("SSL_CERT_FILE");
       },
       {"Hint: SSL_CERT_FILE (a file) or SSL_CERT_DIR (a folder) choose the trusted certificates"}},
      {"a proxy that cannot be reached",
       {"batch", "list"},
       nullptr,
       [](RunOptions& options, const Sandbox&) {
         options.env.emplace_back("TERRAVANE_INDEXING_API_BASE", "https://service.invalid/indexing");
         options.env.emplace_back("HTTPS_PROXY", "http://px-user:px-5ecret@127.0.0.1:1");
       },
       {"Hint: the request went through the proxy http://127.0.0.1:1 (HTTPS_PROXY, HTTP_PROXY; NO_PROXY lists the "
        "hosts reached without it)"}},
      {"a connection refused without a proxy",
       {"batch", "list"},
       nullptr,
       [](RunOptions& options, const Sandbox&) {
         options.env.emplace_back("TERRAVANE_INDEXING_API_BASE", "http://127.0.0.1:1/indexing");
         options.env.emplace_back("HTTP_PROXY", "http://127.0.0.1:1");
       },
       {}},
      {"no viewer",
       {"document", "pdf", "D", "--open"},
       [](FakeService& svc) {
         svc.On("GET", "/indexing/document-groups/g1/documents/D/assets", Answer::Json(R"({"pdf":{"id":"p1"}})"));
         svc.On("GET", "/indexing/document-groups/g1/documents/D/assets/p1", Answer::Text("%PDF", "application/pdf"));
       },
       [](RunOptions& options, const Sandbox& box) {
         fs::create_directory(box.home() / "empty");
         options.env.emplace_back("PATH", (box.home() / "empty").string());
       },
       {"Hint: no viewer was found: xdg-open is not on PATH"}},
  };
  for (const Case& c : cases) {
    FakeService svc;
    if (c.script) c.script(svc);
    Sandbox box;
    RunOptions options = e2e::WithService(svc);
    if (c.setup) c.setup(options, box);
    const RunResult r = box.Run(c.args, options);
    EXPECT_EQ(Lines(r.err, "Hint: "), c.hints) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out.find("Hint: "), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_EQ(r.err.find("5ecret"), std::string::npos) << c.name << "\n" << r.err;
  }
}

}  // namespace
