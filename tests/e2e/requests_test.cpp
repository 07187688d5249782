// The request every service command sends, and what comes of the answer, seen from the binary.
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RunOptions;

const std::string kBatches = "/indexing/document-groups/G-1/batches";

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
  for (auto& c : cases) {
    FakeService svc;
    svc.On("GET", kBatches, c.answer);
    Answer gz = c.answer;
    gz.gzip = true;
    auto r = testsupport::RunTvane({"batch", "list"}, With(svc));
    EXPECT_EQ(e2e::Body(r), c.printed) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    if (c.answer.body.empty()) continue;
    svc.On("GET", kBatches, gz);
    r = testsupport::RunTvane({"batch", "list"}, With(svc, true));
    EXPECT_EQ(e2e::Body(r), c.printed) << c.name << " (gzip over https)";
    EXPECT_NE(svc.Requests().back().Header("Accept-Encoding").find("gzip"), std::string::npos);
  }
}

TEST(Requests, RedirectsAreFollowedButTheTokenStaysOnItsHost) {
  FakeService svc, other;
  other.On("GET", "/elsewhere", Answer::Json(R"({"from":"other"})"));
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
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::Body(r), "\n");
  EXPECT_NE(r.err.find("127.0.0.1"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.find("tok"), std::string::npos);

  RunOptions untrusted = With(svc, true);
  untrusted.env.emplace_back("SSL_CERT_FILE", "/dev/null");
  svc.On("GET", kBatches, Answer::Json("[]"));
  r = testsupport::RunTvane({"batch", "list"}, untrusted);
  EXPECT_EQ(e2e::Body(r), "\n") << "an untrusted certificate gives no answer";
  EXPECT_FALSE(r.err.empty());
}

}  // namespace
