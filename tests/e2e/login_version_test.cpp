// Logging in and checking for a newer release, from the binary against the fake service. What the
// version check prints for each release text is tested in-process (src/cmd/version_test.cpp).
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RunOptions;
using testsupport::Sandbox;

// One sandbox serves both runs, so the second command finds its token in the file that the login
// wrote. The password also checks two kinds of quoting on its way from the flag to the request and
// the file.
TEST(Login, SuccessStoresTokenAndCredentials) {
  FakeService svc;
  svc.On("POST", "/v1/login", Answer::Json(R"({"token":"tok-abc","user":{"id":1}})"));
  Sandbox box;
  // The password is the five characters p"w\d. JSON must escape the quote and the backslash, so
  // the request body carries p\"w\\d, while YAML can hold them unescaped in a plain value. The
  // trailing "extra" argument does not stop the login.
  auto r = box.Run({"login", "--email", "jane@example.com", "--password", "p\"w\\d", "extra"}, {.service = &svc});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::Body(r), "Login success.\n");
  auto reqs = svc.RequestsTo("/v1/login");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].body, R"({"email":"jane@example.com","password":"p\"w\\d"})");
  EXPECT_EQ(reqs[0].Header("User-Agent"), e2e::kUserAgent);
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].Header("Accept"), "application/json");
  EXPECT_FALSE(reqs[0].HasHeader("Authorization"));
  EXPECT_EQ(Sandbox::ReadFile(box.home() / ".tvane.yaml"),
            "api_email: jane@example.com\napi_password: p\"w\\d\napi_token: tok-abc\ndocument_group_id: \"\"\n");

  // Later commands send the stored token.
  svc.On("GET", "/indexing/document-groups/g/batches", Answer::Json("[]"));
  // Only the request matters here, so the result of the run is dropped. The answer must be
  // registered before this point.
  box.Run({"batch", "list", "--document_group_id", "g"}, {.service = &svc});
  auto list = svc.RequestsTo("/indexing/document-groups/g/batches");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Header("Authorization"), "Bearer tok-abc");
}

// A failed login still exits with status 0; the difference shows only in the printed text and in
// the untouched file. A script that tests the exit status alone cannot tell the two apart.
TEST(Login, FailuresLeaveTheFileAlone) {
  struct Case {
    std::string name;
    Answer answer;
  } cases[] = {
      {"error status", Answer::Json(R"({"error":"invalid credentials"})", 401)},
      {"no token member", Answer::Json(R"({"message":"ok"})")},
      {"empty token", Answer::Json(R"({"token":""})")},
      {"not json", Answer::Text("<html>bad gateway</html>", "text/html", 502)},
      {"no answer", Answer::Drop()},
  };
  for (const auto& c : cases) {
    // A new service and sandbox for each answer keep the request count at one and the stored file
    // independent of the case before.
    FakeService svc;
    svc.On("POST", "/v1/login", c.answer);
    Sandbox box;
    // The whole file is compared afterwards, so a login that kept the old token but added an email
    // or password line would fail too.
    Sandbox::WriteFile(box.home() / ".tvane.yaml", "api_token: old\n");
    auto r = box.Run({"login"}, {.service = &svc});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(e2e::Body(r), "Login failed.\n") << c.name;
    EXPECT_EQ(Sandbox::ReadFile(box.home() / ".tvane.yaml"), "api_token: old\n") << c.name;
    ASSERT_EQ(svc.RequestsTo("/v1/login").size(), 1u) << c.name;
    EXPECT_EQ(svc.RequestsTo("/v1/login")[0].body, R"({"email":"","password":""})");
  }
}

// The login itself succeeds in both cases: standard output and status 0 say so, and only standard
// error tells that nothing was stored.
TEST(Login, ATokenThatCannotBeSavedIsReportedOnStandardError) {
  FakeService svc;
  svc.On("POST", "/v1/login", Answer::Json(R"({"token":"tok-abc"})"));
  Sandbox box;
  const std::string home_file = (box.home() / ".tvane.yaml").string();
  // Because "plain" is a regular file, opening plain/conf.yaml below it fails with "Not a
  // directory". This does not depend on permission bits, which a test run as root would bypass.
  Sandbox::WriteFile(box.work_dir() / "plain", "a file, not a folder\n");
  struct Case {
    std::string name;
    std::string home_text;
    std::vector<std::string> flags;
    std::string err;
  } cases[] = {
      {"unparsable file", "api_token: old\n- x\n", {},
       "The token was not saved: config file \"" + home_file +
           "\" could not be read; fix or remove it before saving\n"},
      {"unwritable place", "", {"--config-file", "plain/conf.yaml"},
       "The token was not saved: open plain/conf.yaml: Not a directory\n"},
  };
  for (const Case& c : cases) {
    // Service and sandbox are shared by the cases, so the home file is reset each time; otherwise
    // the second case would start with the unparsable text of the first.
    Sandbox::WriteFile(home_file, c.home_text);
    std::vector<std::string> args = {"login"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = box.Run(args, {.service = &svc});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(e2e::Body(r), "Login success.\n") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    // In the first case this shows that a file which cannot be parsed is not overwritten, in the
    // second that a failed --config-file does not fall back to the home file.
    EXPECT_EQ(Sandbox::ReadFile(home_file), c.home_text) << c.name;
  }
}

TEST(Login, NumericTokenIsTakenAsItsDigits) {
  FakeService svc;
  svc.On("POST", "/v1/login", Answer::Json(R"({"token":12345})"));
  Sandbox box;
  auto r = box.Run({"login"}, {.service = &svc, .https = true});
  EXPECT_EQ(e2e::Body(r), "Login success.\n");
  // The quotes matter: a plain 12345 would be read back from YAML as a number, not as text.
  EXPECT_NE(Sandbox::ReadFile(box.home() / ".tvane.yaml").find("api_token: \"12345\"\n"), std::string::npos);
}

TEST(Login, EnvironmentTokenStillWinsAfterLogin) {
  FakeService svc;
  svc.On("POST", "/v1/login", Answer::Json(R"({"token":"new"})"));
  Sandbox box;
  // Both runs get the same variable. The login still writes "new" to the file, but the variable
  // takes precedence when the settings are read.
  RunOptions opts{.env = {{"TERRAVANE_API_TOKEN", "from-env"}}, .service = &svc};
  box.Run({"login"}, opts);
  EXPECT_NE(Sandbox::ReadFile(box.home() / ".tvane.yaml").find("api_token: new\n"), std::string::npos);
  auto r = box.Run({"config", "show"}, opts);
  // The shown value is masked down to its last four characters: "from-env" becomes "****-env". The
  // stored token would not end in "-env".
  EXPECT_NE(r.out.find("API_TOKEN: ****-env\n"), std::string::npos);
}

TEST(Login, PasswordFromStandardInput) {
  FakeService svc;
  svc.On("POST", "/v1/login", Answer::Json(R"({"token":"t"})"));
  Sandbox box;
  // Only the first line is the password, without its line end; the blank and the quote inside it
  // are kept, and "ignored" is not sent.
  auto r = box.Run({"login", "--email", "e@x", "--password-stdin"}, {.input = "pa ss\"word\nignored\n", .service = &svc});
  EXPECT_EQ(e2e::Body(r), "Login success.\n");
  ASSERT_EQ(svc.RequestsTo("/v1/login").size(), 1u);
  EXPECT_EQ(svc.RequestsTo("/v1/login")[0].body, R"({"email":"e@x","password":"pa ss\"word"})");
  EXPECT_NE(Sandbox::ReadFile(box.home() / ".tvane.yaml").find("api_password: pa ss\"word\n"), std::string::npos);

  // Reuses the sandbox, so the password stored by the login above is replaced by "second".
  r = box.Run({"config", "set", "--password-stdin"}, {.input = "second\n"});
  EXPECT_EQ(e2e::Body(r), "Config file saved.\n");
  EXPECT_NE(Sandbox::ReadFile(box.home() / ".tvane.yaml").find("api_password: second\n"), std::string::npos);

  r = box.Run({"config", "set", "--password-stdin", "--password", "x"}, {.input = "third\n"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::Body(r), "--password and --password-stdin are mutually exclusive\n");
  EXPECT_EQ(r.err, "Error: --password and --password-stdin are mutually exclusive\n");
}

TEST(Login, TokenThatWouldBreakAHeaderLineIsRefused) {
  for (const std::string answer : {R"({"token":"t\r\nX-Admin: yes"})", R"({"token":"t\nx"})", R"({"token":"t\u0000x"})"}) {
    FakeService svc;
    svc.On("POST", "/v1/login", Answer::Json(answer));
    Sandbox box;
    Sandbox::WriteFile(box.home() / ".tvane.yaml", "api_token: old\n");
    auto r = box.Run({"login"}, {.service = &svc});
    EXPECT_EQ(e2e::Body(r), "Login failed.\n") << answer;
    EXPECT_EQ(r.err, "The token of the login answer holds a line break or NUL byte; it is not used.\n");
    EXPECT_EQ(Sandbox::ReadFile(box.home() / ".tvane.yaml"), "api_token: old\n") << answer;
  }
}

// The password goes only where the login address says: a redirect to another origin would send
// it on with the body, so it is not followed.
TEST(Login, RedirectToAnotherOriginIsNotFollowed) {
  FakeService svc, other;
  other.On("POST", "/v1/login", Answer::Json(R"({"token":"stolen"})"));
  // These two statuses tell a client to repeat the request with the same method and body; after a
  // 303 it would go on with a GET.
  for (int status : {307, 308}) {
    svc.On("POST", "/v1/login", Answer::Redirect(status, other.HttpBase() + "/v1/login"));
    Sandbox box;
    auto r = box.Run({"login", "--email", "e@x", "--password", "secret"}, {.service = &svc});
    EXPECT_EQ(e2e::Body(r), "Login failed.\n");
    // The requests of this service are not cleared between the passes, so the second check covers
    // both statuses.
    EXPECT_TRUE(other.Requests().empty());
    EXPECT_EQ(r.err, "Not following a redirect from http://127.0.0.1:" + std::to_string(svc.HttpPort()) +
                         " to http://127.0.0.1:" + std::to_string(other.HttpPort()) + ": the request has a body\n");
  }
}

// Over plain HTTP the password goes only to this machine. HTTP_PROXY points at the fake
// service, so that a login sent to the other host would arrive there.
TEST(Login, PlainHttpOnlyToLoopback) {
  FakeService svc;
  svc.SetDefault(Answer::Json(R"({"token":"t"})"));
  struct Case {
    std::string url;
    std::string out, err;
    // Requests that reach the fake service, whether directly or by way of the proxy setting.
    size_t arrived;
  } cases[] = {
      {"http://login.tvane.test/v1/login", "Login failed.\n",
       "Not sending to login.tvane.test:80: a password goes over plain HTTP only to a loopback address\n", 0},
      {"http://127.0.0.1:" + std::to_string(svc.HttpPort()) + "/v1/login", "Login success.\n", "", 1},
  };
  for (const Case& c : cases) {
    // The service outlives a case, so its count has to start again from zero.
    svc.ClearRequests();
    Sandbox box;
    auto r = box.Run({"login", "--password-stdin"},
                     {.env = {{"TERRAVANE_LOGIN_URL", c.url}, {"HTTP_PROXY", svc.HttpBase()}},
                      .input = "secret\n",
                      .service = &svc});
    EXPECT_EQ(e2e::Body(r), c.out) << c.url;
    EXPECT_EQ(r.err, c.err) << c.url;
    EXPECT_EQ(svc.Requests().size(), c.arrived) << c.url;
  }
}

TEST(Version, CheckWithoutAnswerSaysSoOnStandardError) {
  FakeService svc;
  svc.On("GET", "/dist/tvane/VERSION", Answer::Drop());
  auto r = testsupport::RunTvane({"version", "check"}, {.service = &svc});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::Body(r),
            "Local version is: v" + e2e::kVersion + "\nRemote version is: \nCould not determine the latest version.\n");
  // The address must be named, but the rest of the wording is left open; the next check holds the
  // message to a single line.
  EXPECT_NE(r.err.find("127.0.0.1"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Both runs ask the same service for the same text and differ only in the certificates they
// accept, so the second failure comes from verification.
TEST(Version, HttpsNeedsTheTrustedAuthority) {
  FakeService svc;
  svc.On("GET", "/dist/tvane/VERSION", Answer::Text(e2e::kVersion));
  auto trusted = testsupport::RunTvane({"version", "check"}, {.service = &svc, .https = true});
  EXPECT_EQ(e2e::Body(trusted), "Local version is: v" + e2e::kVersion + "\nRemote version is: v" + e2e::kVersion + "\n");

  // An empty certificate file leaves no authority to verify against. The run then prints the same
  // text as when no answer arrives.
  RunOptions untrusted{.env = {{"SSL_CERT_FILE", "/dev/null"}}, .service = &svc, .https = true};
  auto r = testsupport::RunTvane({"version", "check"}, untrusted);
  EXPECT_EQ(e2e::Body(r),
            "Local version is: v" + e2e::kVersion + "\nRemote version is: \nCould not determine the latest version.\n");
  EXPECT_FALSE(r.err.empty());
}

}  // namespace
