// The request every service command sends, and what comes of the answer, seen from the binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RunOptions;

// Runs the tvane binary against fake services and checks both ends of the exchange: the request as
// it arrived, and what the run printed and returned. The first tests cover headers, answers,
// redirects and lost connections; the later ones cover values that must not bend a request, namely
// path parameters, tokens and base addresses. Where nothing may be sent, the proof is an empty
// request list on a service that would have recorded the request. Several tests share one service
// between runs and clear its list before each run, since the counts would otherwise add up.
const std::string kBatches = "/indexing/document-groups/G-1/batches";

// Gives a run a token, a document group and the service to talk to. The result holds a pointer to
// `svc`, so the service has to outlive the run. Tests append to `env` or replace it to change one
// of these settings.
RunOptions With(const FakeService& svc, bool https = false) {
  return {.env = {{"TERRAVANE_API_TOKEN", "tok"}, {"TERRAVANE_DOCUMENT_GROUP_ID", "G-1"}},
          .service = &svc,
          .https = https};
}

TEST(Requests, StandardHeadersAndEscapedPathParameters) {
  FakeService svc;
  auto r = testsupport::RunTvane({"batch", "info", "a/b c?d&e=f+é"}, With(svc));
  EXPECT_EQ(r.status, 0);
  auto reqs = svc.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  // The slash, the space, the question mark and the two UTF-8 bytes of é are percent-encoded: a
  // bare "/" would start a new segment and a bare "?" the query. "&", "=" and "+" are legal in a
  // path segment and go as typed.
  EXPECT_EQ(reqs[0].target, kBatches + "/a%2Fb%20c%3Fd&e=f+%C3%A9");
  EXPECT_EQ(reqs[0].Header("User-Agent"), e2e::kUserAgent);
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].Header("Accept"), "application/json");
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer tok");
  EXPECT_EQ(reqs[0].body, "");
  EXPECT_FALSE(reqs[0].HasHeader("Cookie"));
}

TEST(Requests, AnswersArePrintedIndentedWhateverTheirStatus) {
  struct Case {
    std::string name;
    Answer answer;
    std::string printed;
  } cases[] = {
      {"success", Answer::Json(R"({"a":[1,2,3],"b":{"c":"d"}})"),
       "{\n  \"a\": [1, 2, 3],\n  \"b\": {\n    \"c\": \"d\"\n  }\n}\n\n"},
      {"error status", Answer::Json(R"({"error":"Internal"})", 500), "{\n  \"error\": \"Internal\"\n}\n\n"},
      {"not found", Answer::Json(R"({"message":"no such batch"})", 404), "{\n  \"message\": \"no such batch\"\n}\n\n"},
      {"empty body", Answer::Json("", 204), "\n"},
  };
  // Each answer with a body is fetched twice, plain over HTTP and then gzip-compressed over HTTPS,
  // and has to print the same text both times. Error statuses are printed like a success, with
  // nothing on standard error.
  for (auto& c : cases) {
    FakeService svc;
    svc.On("GET", kBatches, c.answer);
    Answer gz = c.answer;
    gz.gzip = true;
    auto r = testsupport::RunTvane({"batch", "list"}, With(svc));
    EXPECT_EQ(e2e::Body(r), c.printed) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    // With no body there is nothing to compress, so the second round is left out.
    if (c.answer.body.empty()) continue;
    svc.On("GET", kBatches, gz);
    r = testsupport::RunTvane({"batch", "list"}, With(svc, true));
    EXPECT_EQ(e2e::Body(r), c.printed) << c.name << " (gzip over https)";
    // The printed text alone would not show that the client offered gzip; the header of the latest
    // request does.
    EXPECT_NE(svc.Requests().back().Header("Accept-Encoding").find("gzip"), std::string::npos);
  }
}

TEST(Requests, RedirectsAreFollowedButTheTokenStaysOnItsHost) {
  FakeService svc, other;
  other.On("GET", "/elsewhere", Answer::Json(R"({"from":"other"})"));
  // Two hops: the first stays on `svc` and keeps the token, the second leads to `other`, where the
  // request has to arrive without it.
  svc.On("GET", kBatches, Answer::Redirect(302, "/indexing/moved"));
  svc.On("GET", "/indexing/moved", Answer::Redirect(307, other.HttpBase() + "/elsewhere"));
  auto r = testsupport::RunTvane({"batch", "list"}, With(svc));
  EXPECT_EQ(e2e::Body(r), "{\n  \"from\": \"other\"\n}\n\n");
  ASSERT_EQ(svc.RequestsTo("/indexing/moved").size(), 1u);
  EXPECT_EQ(svc.RequestsTo("/indexing/moved")[0].Header("Authorization"), "Bearer tok");
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_FALSE(other.Requests()[0].HasHeader("Authorization"));
}

TEST(Requests, HttpsDoesNotRedirectToPlainHttp) {
  FakeService svc;
  // The target is the same service over plain HTTP, so a client that followed the redirect would
  // leave a request under /indexing/plain.
  svc.On("GET", kBatches, Answer::Redirect(302, svc.HttpBase() + "/indexing/plain"));
  auto r = testsupport::RunTvane({"batch", "list"}, With(svc, true));
  EXPECT_TRUE(svc.RequestsTo("/indexing/plain").empty());
  EXPECT_NE(r.err.find("redirect"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("tok"), std::string::npos) << "the token is never shown";
}

TEST(Requests, NoResponseGivesAnEmptyLineAndOneLineOnStandardError) {
  FakeService svc;
  svc.On("GET", kBatches, Answer::Drop());
  auto r = testsupport::RunTvane({"batch", "list"}, With(svc));
  // A lost answer does not fail the run: the status stays 0, standard output gets a bare line
  // break and the reason goes to standard error.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::Body(r), "\n");
  EXPECT_NE(r.err.find("127.0.0.1"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.find("tok"), std::string::npos);

  RunOptions untrusted = With(svc, true);
  // An empty certificate file leaves no authority to vouch for the service, so the connection is
  // given up although the service has "[]" ready to answer.
  untrusted.env.emplace_back("SSL_CERT_FILE", "/dev/null");
  svc.On("GET", kBatches, Answer::Json("[]"));
  r = testsupport::RunTvane({"batch", "list"}, untrusted);
  EXPECT_EQ(e2e::Body(r), "\n") << "an untrusted certificate gives no answer";
  EXPECT_FALSE(r.err.empty());
}

}  // namespace

namespace {

// "METHOD target" of each request the service received.
std::vector<std::string> RequestLines(const FakeService& svc) {
  std::vector<std::string> lines;
  for (const auto& q : svc.Requests()) lines.push_back(q.method + " " + q.target);
  return lines;
}

// A path parameter stays one segment wherever its value comes from: the command line, the
// configuration, a file, or an earlier answer. A dot or two as a whole value would otherwise
// aim the request at the folder above (a DELETE at the document group itself).
TEST(Requests, PathParametersStayOneSegment) {
  // `text` is the value as given, `sent` the form that has to arrive. "." and ".." as whole
  // segments mean a folder and its parent, so their dots are encoded. In "a/../b" encoding the
  // slashes is enough: "a%2F..%2Fb" is one segment and its dots stay.
  struct Value {
    std::string text, sent;
  } values[] = {{".", "%2E"}, {"..", "%2E%2E"}, {"a/../b", "a%2F..%2Fb"}};
  for (const Value& v : values) {
    const std::string& e = v.sent;
    const std::string group = "/indexing/document-groups/G-1";
    struct Case {
      std::vector<std::string> args;
      std::string request;  // one of the requests that reach the service
      // The "order list" case overrides this with the value under test, which then reaches the
      // path from the configuration. The others keep C-1, as "order info" expects in its path.
      std::string company = "C-1";
    } cases[] = {
        {{"batch", "info", v.text}, "GET " + group + "/batches/" + e},
        {{"batch", "delete", v.text}, "DELETE " + group + "/batches/" + e},
        {{"batch", "export", v.text}, "GET " + group + "/batches/" + e + "?include-documents=1"},
        {{"batch", "savetosearch", v.text},
         "GET " + group + "/queue-process-documents?exportTo=terravane&batchId=" + e},
        {{"batch", "import", "url", "https://files.example/b.json", v.text}, "PATCH " + group + "/batches/" + e},
        {{"batch", "import", "document", v.text, "doc.json"}, "POST " + group + "/batches/" + e + "/documents"},
        {{"document", "json", v.text}, "GET " + group + "/documents/" + e},
        {{"document", "versions", v.text}, "GET " + group + "/documents/" + e + "/versions"},
        {{"document", "assets", v.text}, "GET " + group + "/documents/" + e + "/assets"},
        {{"document", "asset", v.text, v.text, "--base64"}, "GET " + group + "/documents/" + e + "/assets/" + e},
        {{"document", "related", v.text}, "GET " + group + "/documents/" + e},
        {{"autocompletes", "delete", v.text}, "DELETE " + group + "/auto-completes/" + e},
        {{"order", "info", v.text}, "GET " + group + "/companies/C-1/orders/" + e},
        {{"search", "documents", v.text}, "GET /api/document-groups/G-1/searches/" + e + "/document-ids/"},
        {{"batch", "list", "--document_group_id", v.text}, "GET /indexing/document-groups/" + e + "/batches"},
        {{"order", "list"}, "GET " + group + "/companies/" + e + "/orders", v.text},
        {{"batch", "import", "file", "batch.json"}, "PATCH " + group + "/batches/" + e},
        {{"autocompletes", "import", "ac.json"}, "PATCH " + group + "/auto-completes/" + e},
        {{"document", "pdf", "D"}, "GET " + group + "/documents/D/assets/" + e},
        {{"search", "create", "--grantor", "SMITH", "--docids"},
         "GET /api/document-groups/G-1/searches/" + e + "/document-ids/"},
    };
    // None of the three values holds a character that JSON has to escape, so plain quotes make a
    // valid string.
    const std::string quoted = "\"" + v.text + "\"";
    for (const Case& c : cases) {
      // A new service for each case keeps the requests of earlier commands out of the list
      // searched below.
      FakeService svc;
      // These two answers carry the value for commands that take an id from an earlier reply:
      // "document pdf" reads the asset id from the first, "search create --docids" the search id
      // from the second.
      svc.On("GET", group + "/documents/D/assets", Answer::Json(R"({"pdf":{"id":)" + quoted + "}}"));
      svc.On("POST", "/api/document-groups/G-1/searches/", Answer::Json(R"({"id":)" + quoted + "}"));
      testsupport::Sandbox box;
      testsupport::Sandbox::WriteFile(box.work_dir() / "doc.json", R"({"json":{}})");
      // For the file imports the id inside the file, not an argument, ends up in the path.
      testsupport::Sandbox::WriteFile(box.work_dir() / "batch.json", R"({"id":)" + quoted + R"(,"documents":[]})");
      testsupport::Sandbox::WriteFile(box.work_dir() / "ac.json", R"({"autocompletes":[{"id":)" + quoted + R"(,"value":"x"}]})");
      RunOptions options = With(svc);
      options.env.emplace_back("TERRAVANE_COMPANY_ID", c.company);
      const auto r = box.Run(c.args, options);
      EXPECT_EQ(r.status, 0) << c.args[0] << " " << c.args[1];
      // Contains, because a command may send more than one request: "document pdf" asks for the
      // asset list before the asset itself.
      EXPECT_THAT(RequestLines(svc), testing::Contains(c.request)) << v.text;
    }
  }
}

}  // namespace

namespace {

using testsupport::Sandbox;

// A token holding a line break would add header lines of its holder's choosing to every request:
// such a request is not sent, whichever source the token came from.
TEST(Requests, TokenWithALineBreakOrNulSendsNothing) {
  // The NUL case uses the file because an environment value ends at its first NUL. The file tokens
  // are double-quoted YAML, where \r, \n and \0 stand for the real bytes.
  struct Case {
    std::string name;
    std::string env_token;   // empty: none in the environment
    std::string file_token;  // as YAML writes it in the configuration file
  } cases[] = {
      {"environment, CR LF", "tok\r\nX-Admin: yes", ""},
      {"environment, LF", "tok\nX-Admin: yes", ""},
      {"file, CR LF", "", "\"tok\\r\\nX-Admin: yes\""},
      {"file, NUL", "", "\"tok\\0X\""},
  };
  for (const Case& c : cases) {
    FakeService svc;
    Sandbox box;
    // The document group comes from the file in each case, the token only where the case has one.
    // With() is not used here, since it would put a good token in the environment.
    Sandbox::WriteFile(box.home() / ".tvane.yaml",
                       "document_group_id: G-1\n" + (c.file_token.empty() ? "" : "api_token: " + c.file_token + "\n"));
    RunOptions options{.service = &svc};
    if (!c.env_token.empty()) options.env.emplace_back("TERRAVANE_API_TOKEN", c.env_token);
    const auto r = box.Run({"batch", "list"}, options);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(e2e::Body(r), "\n") << c.name;
    // The exact comparison also shows that the message names the host, port and header but repeats
    // nothing of the token.
    EXPECT_EQ(r.err, "Not sending to 127.0.0.1:" + std::to_string(svc.HttpPort()) +
                         ": the Authorization header holds a line break or NUL byte\n")
        << c.name;
    EXPECT_TRUE(svc.Requests().empty()) << c.name;
  }
}

// The token goes over plain HTTP only to this machine. HTTP_PROXY points at the fake service,
// so that a request to the other host would arrive there.
TEST(Requests, TokenGoesOverPlainHttpOnlyToLoopback) {
  FakeService svc;
  svc.SetDefault(Answer::Json("[]"));
  // The second case is the control: the same host without a token does reach the service through
  // the proxy, so the empty list of the first case means that nothing was sent.
  struct Case {
    std::string base;
    std::string token;
    bool sent;
  } cases[] = {
      {"http://api.tvane.test/indexing", "tok", false},
      {"http://api.tvane.test/indexing", "", true},
      {svc.HttpBase() + "/indexing", "tok", true},
  };
  for (const Case& c : cases) {
    svc.ClearRequests();
    RunOptions options = With(svc);
    // Replaces the whole list from With(), because the token differs by case and may be empty.
    options.env = {{"TERRAVANE_API_TOKEN", c.token},
                   {"TERRAVANE_DOCUMENT_GROUP_ID", "G-1"},
                   {"TERRAVANE_INDEXING_API_BASE", c.base},
                   {"HTTP_PROXY", svc.HttpBase()}};
    const auto r = testsupport::RunTvane({"batch", "list"}, options);
    EXPECT_EQ(r.status, 0) << c.base;
    EXPECT_EQ(svc.Requests().size(), c.sent ? 1u : 0u) << c.base << " " << c.token;
    EXPECT_EQ(e2e::Body(r), c.sent ? "[]\n\n" : "\n") << c.base;
    // The address names no port, so the message shows 80, the default for http.
    EXPECT_EQ(r.err, c.sent ? "" : "Not sending to api.tvane.test:80: the token goes over plain HTTP only to a "
                                   "loopback address\n")
        << c.base;
  }
}

// An address key whose value is not an absolute http(s) URL sends nothing, whichever command
// uses it and wherever the value comes from; the message names the key, never the value.
TEST(Requests, AddressThatIsNotAnAbsoluteHttpUrlSendsNothing) {
  FakeService svc;
  svc.SetDefault(Answer::Json(R"({"id":"S1","token":"t"})"));
  const std::string port = std::to_string(svc.HttpPort());
  struct Key {
    std::string name;
    std::vector<std::string> args;
    std::string out;  // after the line naming the key, which a search prints on standard output
  } keys[] = {
      {"INDEXING_API_BASE", {"batch", "list"}, "\n"},
      {"PORTAL_API_BASE", {"search", "create", "--grantor", "SMITH"}, "Search ID:\n\n"},
      {"LOGIN_URL", {"login"}, "Login failed.\n"},
      {"RELEASE_VERSION_URL",
       {"version", "check"},
       "Local version is: v" + e2e::kVersion + "\nRemote version is: \nCould not determine the latest version.\n"},
  };
  // Four of the five carry the fake service's port, so a run that tolerated such a value could
  // reach the service and leave a request behind.
  const std::string values[] = {
      "127.0.0.1:" + port + "/x",                      // a bare host
      "file:///etc/passwd",                            // another scheme
      "http://127.0.0.1:" + port + "/x y",             // a space
      "http://127.0.0.1:" + port + "/x\r\nX-Admin: 1",  // a line break
      "http://127.0.0.1:" + port + "/x\n",             // a line break at the end
  };
  for (const Key& key : keys) {
    for (const std::string& value : values) {
      svc.ClearRequests();
      Sandbox box;
      RunOptions options = With(svc);
      // The variable has the TERRAVANE_ prefix, while the message expected below uses the bare key
      // name.
      options.env.emplace_back("TERRAVANE_" + key.name, value);
      const auto r = box.Run(key.args, options);
      EXPECT_EQ(r.status, 0) << key.name;
      EXPECT_TRUE(svc.Requests().empty()) << key.name << " " << value;
      const std::string line = key.name + " is not an absolute http or https URL; nothing is sent to it\n";
      // Just one of the two streams carries the line, and the other is checked to be free of it.
      const bool on_stdout = key.name == "PORTAL_API_BASE";
      EXPECT_EQ(r.err, on_stdout ? "" : line) << value;
      EXPECT_EQ(e2e::Body(r), (on_stdout ? line : "") + key.out) << value;
    }
  }
  // The same from the configuration file in the home folder.
  Sandbox box;
  Sandbox::WriteFile(box.home() / ".tvane.yaml", "indexing_api_base: 127.0.0.1:" + port + "/indexing\n");
  RunOptions options = With(svc);
  // Takes the variable out of the run's environment, which leaves the file as the source of the
  // address.
  options.unset = {"TERRAVANE_INDEXING_API_BASE"};
  const auto r = box.Run({"batch", "list"}, options);
  EXPECT_TRUE(svc.Requests().empty());
  EXPECT_EQ(r.err, "INDEXING_API_BASE is not an absolute http or https URL; nothing is sent to it\n");
}

}  // namespace
