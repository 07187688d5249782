/*
 * Sends real requests over loopback to a FakeService and checks both ends: what the service
 * recorded, and what the Response and the report stream say. RequestTest holds the service, a
 * pooled transport and the report stream, and its Standard method builds the usual request; the
 * fixtures for bodies, redirects and failures derive from it. Answers are set up before the
 * request goes out. Recorded requests and report lines pile up within a test, so loops that check
 * them clear them in each round. Tests that need other settings or a new connection pool make a
 * client of their own.
 */
#include "net/request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

#include "net/client.h"
#include "support/fake_service.h"

namespace net {
namespace {

using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RecordedRequest;

// The failure tests search the report for this text, so it must be one that no error message would
// contain by chance.
constexpr const char* kToken = "tok-5ecret-value";
// Some tests compare with this text written out again, so a change here has to be made there too.
constexpr const char* kUserAgent = "Terravane CLI (0.0.29)";

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, because setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // Objects for the same variable may be nested: they are destroyed in reverse order, so the
    // inner one puts back the outer one's value and the outer one the value from before the test.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Just the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // Empty when the variable was not set, which differs from set to "": the first is undone with
  // unsetenv, the second with setenv.
  std::optional<std::string> old_;
};

// Names are lower-cased because header names are case-insensitive. The set merges repeats, so a
// header sent twice looks like one sent once.
std::set<std::string> HeaderNames(const RecordedRequest& request) {
  std::set<std::string> names;
  for (const auto& header : request.headers) {
    std::string name = header.first;
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    names.insert(name);
  }
  return names;
}

// A loopback port on which nothing listens.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks the kernel to choose a free one; getsockname then reads which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  // The socket never listened, and closing it releases the port, so a connection to that number is
  // refused.
  close(fd);
  return ntohs(address.sin_port);
}

class RequestTest : public testing::Test {
 protected:
  // ASSERT rather than EXPECT: when the service did not start, the test body is skipped instead of
  // failing at each request.
  void SetUp() override { ASSERT_TRUE(service_.ok()); }

  // The base already ends in "/indexing", so a path of "/x" has to be registered with the service
  // as "/indexing/x". The headers carry kToken; tests about other tokens replace them.
  Request Standard(std::string method, std::string path) const {
    Request r;
    r.method = std::move(method);
    r.base = service_.HttpBase() + "/indexing";
    r.path = std::move(path);
    r.headers = StandardHeaders(kUserAgent, kToken);
    return r;
  }

  // Sends on the test's transport, whose report lines are kept in errors_.
  Response Send(const Request& r) { return transport_.Send(r, errors_); }

  std::vector<std::string> TargetsReceived() const {
    std::vector<std::string> targets;
    for (const RecordedRequest& q : service_.Requests()) targets.push_back(q.target);
    return targets;
  }

  RecordedRequest OnlyRequest() const {
    const auto requests = service_.Requests();
    EXPECT_EQ(requests.size(), 1u);
    // ASSERT cannot be used in a function that returns a value. After a wrong count the first
    // record, or an empty one, is returned, so the caller's checks still run without reading past
    // the end.
    return requests.empty() ? RecordedRequest{} : requests.front();
  }

  FakeService service_;
  // Goes before the service, whose stop would otherwise wait on the idle pooled connections.
  CurlTransport transport_;
  // Lines from successive sends are appended here; a test that compares the whole text per round
  // empties it with str("").
  std::ostringstream errors_;
};

TEST_F(RequestTest, GetSendsExactlyTheStandardHeadersAndNoBody) {
  service_.On("GET", "/indexing/document-groups/g1/batches", Answer::Json(R"({"a":1})"));
  Request r = Standard("GET", "/document-groups/{documentGroupId}/batches");
  r.path_params = {{"documentGroupId", "g1"}};
  // A GET must drop this body. The empty recorded body and the exact header set below, which has
  // no content-length, show that it did.
  r.body = "ignored";

  const Response res = Send(r);

  EXPECT_TRUE(res.received);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, R"({"a":1})");
  EXPECT_EQ(res.content_type, "application/json");
  const RecordedRequest got = OnlyRequest();
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.target, "/indexing/document-groups/g1/batches");
  // Comparing the complete set also catches headers libcurl would add by itself. "accept" and
  // "accept-encoding" are not in StandardHeaders: the client adds them.
  EXPECT_EQ(HeaderNames(got),
            (std::set<std::string>{"host", "user-agent", "content-type", "authorization", "accept",
                                   "accept-encoding"}));
  EXPECT_EQ(got.Header("User-Agent"), "Terravane CLI (0.0.29)");
  EXPECT_EQ(got.Header("Content-Type"), "application/json");
  EXPECT_EQ(got.Header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(got.Header("Accept"), "application/json");
  EXPECT_EQ(got.Header("Accept-Encoding"), "gzip");
  EXPECT_EQ(got.body, "");
}

// One row of the body test: what the caller sets and what must arrive.
struct BodyCase {
  std::string method;
  // nullopt means no body at all; the service then sees an empty one, and the method decides
  // whether a length is stated.
  std::optional<std::string> body;
  std::string sent;
  std::string content_length;  // empty: no Content-Length header
};

class BodyTest : public RequestTest, public testing::WithParamInterface<BodyCase> {};

TEST_P(BodyTest, SendsTheBodyByteForByte) {
  service_.SetDefault(Answer::Json("{}"));
  Request r = Standard(GetParam().method, "/x");
  r.body = GetParam().body;

  EXPECT_TRUE(Send(r).received);

  const RecordedRequest got = OnlyRequest();
  EXPECT_EQ(got.method, GetParam().method);
  EXPECT_EQ(got.body, GetParam().sent);
  EXPECT_EQ(got.Header("Content-Length"), GetParam().content_length);
  // libcurl may announce a larger upload with "Expect: 100-continue" and wait for the server's
  // go-ahead; no method or size in the table may cause that.
  EXPECT_FALSE(got.HasHeader("Expect"));
  EXPECT_EQ(got.Header("Content-Type"), "application/json");
}

// Holds an escaped quote, an escaped backslash and a two-byte UTF-8 character, so re-escaping or
// counting characters instead of bytes would show in the body or in Content-Length.
const std::string kJsonBody = "{\"password\":\"q\\\"\\\\ \xC3\xA9\"}";

// The last two rows differ on purpose: a POST without a body states a length of 0, a DELETE
// without one sends no Content-Length.
INSTANTIATE_TEST_SUITE_P(
    Methods, BodyTest,
    testing::Values(BodyCase{"POST", kJsonBody, kJsonBody, std::to_string(kJsonBody.size())},
                    BodyCase{"PATCH", kJsonBody, kJsonBody, std::to_string(kJsonBody.size())},
                    BodyCase{"DELETE", kJsonBody, kJsonBody, std::to_string(kJsonBody.size())},
                    BodyCase{"POST", std::string(5000, 'x'), std::string(5000, 'x'), "5000"},
                    BodyCase{"POST", std::nullopt, "", "0"},
                    BodyCase{"DELETE", std::nullopt, "", ""}));

TEST_F(RequestTest, EmptyTokenStillSendsBearer) {
  Request r = Standard("GET", "/x");
  r.headers = StandardHeaders(kUserAgent, "");
  Send(r);
  // The header is built as "Bearer " with nothing after the space. Whitespace at the end of a
  // header value does not count in HTTP, so the service reads "Bearer".
  EXPECT_EQ(OnlyRequest().Header("Authorization"), "Bearer");
}

TEST_F(RequestTest, WithoutOwnHeadersOnlyTheClientIdentificationIsSent) {
  service_.On("GET", "/dist/tvane/VERSION", Answer::Text("0.0.30\n"));
  Request r;
  // The whole address sits in base, with path, query and headers left empty, so BuildUrl has
  // nothing to add.
  r.base = service_.HttpBase() + "/dist/tvane/VERSION";

  const Response res = Send(r);

  EXPECT_EQ(res.body, "0.0.30\n");
  EXPECT_EQ(res.content_type, "text/plain");
  const RecordedRequest got = OnlyRequest();
  EXPECT_EQ(HeaderNames(got), (std::set<std::string>{"host", "user-agent", "accept-encoding"}));
  EXPECT_EQ(got.Header("User-Agent"), DefaultClientAgent());
  // DefaultClientAgent falls back to plain "libcurl" when the library did not load; the slash
  // shows that a real version was read.
  EXPECT_TRUE(DefaultClientAgent().starts_with("libcurl/"));
}

TEST_F(RequestTest, NoContentTypeMeansNoAccept) {
  Request r = Standard("GET", "/searches/{searchId}/document-ids/");
  // The slash inside the value must become %2F, or one path segment would turn into two.
  r.path_params = {{"searchId", "s/1"}};
  r.headers = {{"User-Agent", kUserAgent}, {"Authorization", "Bearer t"}};
  Send(r);
  const RecordedRequest got = OnlyRequest();
  EXPECT_EQ(got.target, "/indexing/searches/s%2F1/document-ids/");
  EXPECT_FALSE(got.HasHeader("Content-Type"));
  // Accept goes along with a Content-Type of JSON; a User-Agent and a token alone do not bring it.
  EXPECT_FALSE(got.HasHeader("Accept"));
}

TEST_F(RequestTest, PathParametersAndQueryReachTheServiceEncoded) {
  Request r = Standard("GET", "/document-groups/{documentGroupId}/land-validations/");
  r.path_params = {{"documentGroupId", "a/b c?;é"}};
  // ByName puts the parameters in name order, so size, given first, arrives last. In the query a
  // space becomes "+", while in the path segment above it becomes %20.
  r.query = Query::ByName({{"size", "10000"}, {"page", "1"}, {"search", "Oak & Elm"}, {"compact", "1"}});
  Send(r);
  EXPECT_EQ(OnlyRequest().target,
            "/indexing/document-groups/a%2Fb%20c%3F%3B%C3%A9/land-validations/"
            "?compact=1&page=1&search=Oak+%26+Elm&size=10000");
}

// Nothing between the request and the wire resolves dot segments: not in the address built,
// nor in the address a redirect gives. A relative Location still starts from the folder of the
// address that got it.
TEST_F(RequestTest, DotSegmentsReachTheServiceAsWritten) {
  service_.SetDefault(Answer::Json("{}"));
  // The redirect's target is not registered, so the default answer serves it, and the recorded
  // target shows the dots of both addresses intact.
  service_.On("GET", "/indexing/./a/../first", Answer::Redirect(302, "/indexing/b/../second/."));
  EXPECT_TRUE(Send(Standard("GET", "/./a/../first")).received);
  EXPECT_THAT(TargetsReceived(), testing::ElementsAre("/indexing/./a/../first", "/indexing/b/../second/."));

  // Absolute locations are taken as they stand. Relative ones are joined to the folder of
  // /indexing/a/first: "../up" leaves "a" and gives /indexing/up, and "next?q=1" stays inside it.
  // Raw spaces and UTF-8 bytes are escaped on the way.
  struct Case {
    std::string location;
    std::string followed;
  } cases[] = {
      {service_.HttpBase() + "/indexing/./third", "/indexing/./third"},
      {"../up", "/indexing/up"},
      {"next?q=1", "/indexing/a/next?q=1"},
      {"/with space/\xC3\xA9", "/with%20space/%c3%a9"},
  };
  for (const Case& c : cases) {
    // ElementsAre demands exactly the two targets of this round, so those of the round before must
    // go.
    service_.ClearRequests();
    service_.On("GET", "/indexing/a/first", Answer::Redirect(302, c.location));
    EXPECT_TRUE(Send(Standard("GET", "/a/first")).received) << c.location;
    EXPECT_THAT(TargetsReceived(), testing::ElementsAre("/indexing/a/first", c.followed)) << c.location;
  }
}

TEST_F(RequestTest, ErrorStatusBodyIsReturnedLikeASuccess) {
  service_.On("DELETE", "/indexing/b/1", Answer::Json(R"({"message":"Unauthorized"})", 401));
  const Response res = Send(Standard("DELETE", "/b/1"));
  // An error status is still a whole answer: received tells about the transport, not about
  // success.
  EXPECT_TRUE(res.received);
  EXPECT_EQ(res.status, 401);
  EXPECT_EQ(res.body, R"({"message":"Unauthorized"})");
  // The hint comes once per transport. The fixture makes a new transport for each test, so no
  // earlier test can have used it up.
  EXPECT_EQ(errors_.str(), "Hint: the service refused the token: run `tvane login`\n");
}

TEST_F(RequestTest, GzipAnswerIsDecoded) {
  Answer answer = Answer::Json(std::string(3000, ' ') + R"({"zipped":true})");
  answer.gzip = true;
  service_.On("GET", "/indexing/z", answer);
  const Response res = Send(Standard("GET", "/z"));
  EXPECT_EQ(res.body, answer.body);
}

// Keeps what a request's sink is given; refuses with "No space left on device" once it holds
// more than `room` bytes.
struct KeptBody {
  std::string bytes;
  size_t calls = 0;
  // The largest size_t, so by default nothing is refused.
  size_t room = std::string::npos;

  // The returned function holds a pointer to this object, which therefore has to stay in place for
  // as long as the request may call it.
  BodySink Sink() {
    return [this](std::string_view more, std::string& error) {
      ++calls;
      // The piece is kept before the limit is checked, so after a refusal bytes is longer than
      // room. With room at 0 the first piece that holds anything is refused.
      bytes.append(more);
      if (bytes.size() <= room) return true;
      error = "No space left on device";
      return false;
    };
  }
};

TEST_F(RequestTest, BodySinkTakesTheDecodedBodyOfTheFinalAnswerOnly) {
  // The /to-plain case starts over HTTPS, which works when the service's own authority is trusted.
  ScopedEnv trust("SSL_CERT_FILE", service_.CaFile());
  Answer moved = Answer::Redirect(307, "/indexing/final");
  moved.body = "body of a followed redirect";
  // A redirect from HTTPS to plain HTTP is not followed, which makes it the final answer: its body
  // belongs in the sink, unlike that of the 307 above.
  Answer to_plain = Answer::Redirect(302, service_.HttpBase() + "/indexing/final");
  to_plain.body = "body of a refused redirect";
  // Decoded it is 100015 bytes, more than one 64 KiB piece of the decoder, so the sink must join
  // several calls to get it whole.
  Answer zipped = Answer::Json(std::string(100000, ' ') + R"({"zipped":true})");
  zipped.gzip = true;
  service_.On("GET", "/indexing/final", Answer::Json(R"({"final":true})"));
  service_.On("GET", "/indexing/moved", moved);
  service_.On("GET", "/indexing/zipped", zipped);
  service_.On("GET", "/indexing/to-plain", to_plain);
  struct Case {
    std::string path;
    bool https;
    long status;
    std::string sunk;
  } cases[] = {
      {"/final", false, 200, R"({"final":true})"},
      {"/zipped", false, 200, zipped.body},
      {"/moved", false, 200, R"({"final":true})"},
      {"/to-plain", true, 302, "body of a refused redirect"},
  };
  for (const Case& c : cases) {
    Request r = Standard("GET", c.path);
    if (c.https) r.base = service_.HttpsBase() + "/indexing";
    KeptBody kept;
    r.body_sink = kept.Sink();

    const Response res = Send(r);

    EXPECT_TRUE(res.received) << c.path << res.error;
    EXPECT_EQ(res.status, c.status) << c.path;
    // The body went to the sink, so it must not be held in the response as well.
    EXPECT_EQ(res.body, "") << c.path;
    EXPECT_EQ(kept.bytes, c.sunk) << c.path;
  }
}

TEST_F(RequestTest, FailingBodySinkEndsTheRequestWithItsError) {
  service_.On("GET", "/indexing/big", Answer::Text(std::string(4 << 20, 'x'), "application/pdf"));
  Request r = Standard("GET", "/big");
  KeptBody kept;
  // The first piece is refused while most of the 4 MiB is still to come, so the transfer has to be
  // broken off.
  kept.room = 0;
  r.body_sink = kept.Sink();

  const Response res = Send(r);

  EXPECT_FALSE(res.received);
  // Status and content type come from headers that arrived before the sink failed, so they stay
  // set although received is false.
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.content_type, "application/pdf");
  EXPECT_EQ(res.error, "No space left on device");
  // One call: after a refusal the sink is not offered the rest.
  EXPECT_EQ(kept.calls, 1u);
  EXPECT_EQ(errors_.str(), "No response from 127.0.0.1:" + std::to_string(service_.HttpPort()) +
                               ": No space left on device\n");
}

TEST_F(RequestTest, BodySinkIsNotHeldToTheMemoryLimit) {
  Answer endless = Answer::Text(std::string(100000, 'z'), "application/pdf");
  endless.endless = true;
  service_.On("GET", "/indexing/endless", endless);
  ClientSettings settings;
  // The same endless answer is asked for twice. Held in memory it ends at this 1 MiB limit; with a
  // sink it ends when KeptBody refuses it past 3 MiB.
  settings.max_answer_bytes = 1 << 20;
  Client client(settings);
  KeptBody kept;
  kept.room = 3 << 20;
  Request r = Standard("GET", "/endless");

  const Response in_memory = client.Send(r, errors_);
  r.body_sink = kept.Sink();
  const Response to_sink = client.Send(r, errors_);

  EXPECT_FALSE(in_memory.received);
  EXPECT_EQ(in_memory.error, "the answer is larger than 1 MB (TVANE_MAX_ANSWER_MB)");
  EXPECT_FALSE(to_sink.received);
  EXPECT_EQ(to_sink.error, "No space left on device");
  // The refused piece is counted too, so the size is strictly above room, and about three times
  // the limit that applies in memory.
  EXPECT_GT(kept.bytes.size(), 3u << 20);
}

// The service reads the request that comes on a connection already used, then closes it
// without answering: libcurl would send the request again on a new connection.
TEST_F(RequestTest, ARequestIsNeverSentTwice) {
  service_.SetDefault(Answer::Json("{}"));
  service_.On("GET", "/indexing/first", Answer::Json("{}"));
  for (const std::string method : {"POST", "PATCH", "DELETE", "GET"}) {
    // A second attempt would come on a new connection, where reused is false, and be answered with
    // "{}". A resend would thus show as a received answer and as two recorded requests.
    service_.On(method, "/indexing/second",
                [](const RecordedRequest& q) { return q.reused ? Answer::Drop() : Answer::Json("{}"); });
    service_.ClearRequests();
    errors_.str("");
    // Each method gets a new pool, so that /first opens the connection and /second is sure to be
    // the request that reuses it.
    Client client;
    Request second = Standard(method, "/second");
    second.body = R"({"n":2})";

    EXPECT_TRUE(client.Send(Standard("GET", "/first"), errors_).received);
    const Response res = client.Send(second, errors_);

    EXPECT_FALSE(res.received) << method;
    EXPECT_EQ(service_.RequestsTo("/indexing/second").size(), 1u) << method;
    EXPECT_EQ(errors_.str(), "No response from 127.0.0.1:" + std::to_string(service_.HttpPort()) +
                                 ": the connection closed before an answer came; the request is not sent again\n");
  }
}

// A connection that idled longer than allowed is not used again: the server may be closing it
// just as the next request goes out.
TEST_F(RequestTest, ConnectionIdleTooLongIsNotReused) {
  service_.SetDefault(Answer::Json("{}"));
  ClientSettings settings;
  settings.max_idle = std::chrono::seconds(1);
  Client client(settings);
  client.Send(Standard("GET", "/a"), errors_);
  client.Send(Standard("GET", "/b"), errors_);
  // Well over the one second allowed, so /c must open a new connection, while /b followed /a at
  // once and shares its connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  client.Send(Standard("GET", "/c"), errors_);

  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The client's port identifies a connection: the same port means it was reused, another one that
  // a new connection was made.
  EXPECT_EQ(requests[1].remote_port, requests[0].remote_port);
  EXPECT_NE(requests[2].remote_port, requests[1].remote_port);
}

// The program's transport keeps one connection for the run, unless every request is to have a
// connection of its own.
TEST_F(RequestTest, TransportPoolsConnectionsUnlessFreshOnesAreAsked) {
  service_.SetDefault(Answer::Json("{}"));
  for (const bool fresh : {false, true}) {
    service_.ClearRequests();
    CurlTransport transport(fresh);
    for (const char* path : {"/a", "/b", "/c"}) EXPECT_TRUE(transport.Send(Standard("GET", path), errors_).received);
    // The set merges equal ports, so its size is the number of connections: one for three pooled
    // requests, three with fresh ones.
    std::set<int> ports;
    for (const RecordedRequest& q : service_.Requests()) ports.insert(q.remote_port);
    EXPECT_EQ(ports.size(), fresh ? 3u : 1u) << fresh;
  }
}

// The whole text must be a positive number: "5s" and " 5" are refused like "0" and fall back to
// the defaults. "7" gives 7 seconds and 7 << 20 = 7340032 bytes. A number too large to hold is
// capped instead, at 2^32 seconds and 2^60 bytes.
TEST(ClientSettingsTest, LimitsFromTheEnvironment) {
  struct Case {
    const char* value;  // null: unset
    long long seconds;
    uint64_t bytes;
  } cases[] = {
      {nullptr, 300, 2048ull << 20},
      {"7", 7, 7ull << 20},
      {"0", 300, 2048ull << 20},
      {"", 300, 2048ull << 20},
      {"-5", 300, 2048ull << 20},
      {"5s", 300, 2048ull << 20},
      {" 5", 300, 2048ull << 20},
      {"99999999999999999999999", 1ll << 32, 1ull << 60},
  };
  for (const Case& c : cases) {
    if (c.value != nullptr) {
      setenv("TVANE_STALL_SECONDS", c.value, 1);
      setenv("TVANE_MAX_ANSWER_MB", c.value, 1);
    }
    EXPECT_EQ(StallLimitFromEnvironment().count(), c.seconds) << (c.value ? c.value : "unset");
    EXPECT_EQ(MaxAnswerBytesFromEnvironment(), c.bytes) << (c.value ? c.value : "unset");
    // Leaves nothing behind for the next round or for later tests, whose default ClientSettings
    // read the same variables.
    unsetenv("TVANE_STALL_SECONDS");
    unsetenv("TVANE_MAX_ANSWER_MB");
  }
}

// One redirect status with the method before and after it.
struct RedirectCase {
  std::string name;
  int status;
  std::string method;
  std::string followed_method;
  // False for a GET as well: the test sets a body on it, but a GET does not send one.
  bool body_kept;
};

class RedirectTest : public RequestTest, public testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectTest, FollowsOnTheSameOriginKeepingTheToken) {
  service_.On(GetParam().method, "/indexing/old",
              Answer::Redirect(GetParam().status, "/indexing/new?x=1"));
  service_.On(GetParam().followed_method, "/indexing/new", Answer::Json(R"({"moved":1})"));
  Request r = Standard(GetParam().method, "/old");
  r.body = "{\"k\":1}";

  const Response res = Send(r);

  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, R"({"moved":1})");
  const auto requests = service_.Requests();
  // Stops here on a wrong count, because the checks below read the second element.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, GetParam().followed_method);
  EXPECT_EQ(requests[1].target, "/indexing/new?x=1");
  // The redirect stays on the same scheme, host and port, so the token goes along.
  EXPECT_EQ(requests[1].Header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(requests[1].body, GetParam().body_kept ? "{\"k\":1}" : "");
}

// 301, 302 and 303 go on as GET without the body; 307 and 308 repeat the method and the body. The
// names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RedirectTest,
    testing::Values(RedirectCase{"Get301", 301, "GET", "GET", false},
                    RedirectCase{"Post302BecomesGet", 302, "POST", "GET", false},
                    RedirectCase{"Patch303BecomesGet", 303, "PATCH", "GET", false},
                    RedirectCase{"Post307KeepsBody", 307, "POST", "POST", true},
                    RedirectCase{"Delete308KeepsBody", 308, "DELETE", "DELETE", true}),
    [](const auto& info) { return info.param.name; });

TEST_F(RequestTest, TokenIsNotSentToAnotherHostPortOrScheme) {
  FakeService other;
  ASSERT_TRUE(other.ok());
  ScopedEnv trust("SSL_CERT_FILE", service_.CaFile());
  const std::string port = std::to_string(service_.HttpPort());
  const std::vector<std::pair<std::string, FakeService*>> targets = {
      {"http://localhost:" + port + "/elsewhere", &service_},
      {other.HttpBase() + "/elsewhere", &other},
      {service_.HttpsBase() + "/elsewhere", &service_}};
  for (const auto& [location, target] : targets) {
    service_.ClearRequests();
    service_.On("GET", "/indexing/old", Answer::Redirect(302, location));
    target->On("GET", "/elsewhere", Answer::Json("{}"));

    EXPECT_EQ(Send(Standard("GET", "/old")).status, 200) << location;

    const auto arrived = target->RequestsTo("/elsewhere");
    ASSERT_EQ(arrived.size(), 1u) << location;
    // Losing the token does not stop the redirect: the request goes on with its other headers, as
    // the User-Agent below shows.
    EXPECT_FALSE(arrived[0].HasHeader("Authorization")) << location;
    EXPECT_EQ(arrived[0].Header("User-Agent"), "Terravane CLI (0.0.29)");
  }
}

TEST_F(RequestTest, RedirectFromHttpsToHttpIsRefused) {
  ScopedEnv trust("SSL_CERT_FILE", service_.CaFile());
  service_.On("GET", "/indexing/old", Answer::Redirect(301, service_.HttpBase() + "/plain"));
  Request r = Standard("GET", "/old");
  r.base = service_.HttpsBase() + "/indexing";

  const Response res = Send(r);

  // The refused redirect is itself the answer, with its own status, and not a transport failure.
  EXPECT_TRUE(res.received);
  EXPECT_EQ(res.status, 301);
  EXPECT_EQ(res.body, "");
  EXPECT_TRUE(service_.RequestsTo("/plain").empty());
  // The line names scheme, host and port of both sides, without the paths.
  EXPECT_EQ(
      errors_.str(),
      "Not following a redirect from https://127.0.0.1:" + std::to_string(service_.HttpsPort()) +
          " to http://127.0.0.1:" + std::to_string(service_.HttpPort()) + "\n");
}

TEST_F(RequestTest, StopsAfterTenRedirects) {
  service_.On("GET", "/indexing/loop", Answer::Redirect(302, "/indexing/loop"));
  const Response res = Send(Standard("GET", "/loop"));
  EXPECT_FALSE(res.received);
  EXPECT_EQ(res.body, "");
  // The first request and ten followed redirects make 11. The redirect in the eleventh answer is
  // one too many and ends the request without a response.
  EXPECT_EQ(service_.Requests().size(), 11u);
  EXPECT_EQ(errors_.str(), "No response from 127.0.0.1:" + std::to_string(service_.HttpPort()) +
                               ": stopped after 10 redirects\n");
}

TEST_F(RequestTest, ClientKeepsConnectionsButNoCookiesOrHeadersBetweenCalls) {
  // The cookie comes with a redirect, so the followed request of the same call must carry it,
  // while the next call must not.
  Answer set_cookie = Answer::Redirect(302, "/indexing/second");
  set_cookie.headers.emplace_back("Set-Cookie", "session=abc; Path=/");
  service_.On("GET", "/indexing/first", set_cookie);
  service_.On("GET", "/indexing/second", Answer::Json("{}"));
  Client client;

  client.Send(Standard("GET", "/first"), errors_);
  // Has no headers of its own, so any token or Content-Type that arrives with it would be left
  // over from the call before.
  Request bare;
  bare.base = service_.HttpBase() + "/indexing/second";
  client.Send(bare, errors_);

  const auto second = service_.RequestsTo("/indexing/second");
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].Header("Cookie"), "session=abc");
  EXPECT_FALSE(second[1].HasHeader("Cookie"));
  EXPECT_FALSE(second[1].HasHeader("Authorization"));
  EXPECT_FALSE(second[1].HasHeader("Content-Type"));
  // Both came over one connection, so the missing cookie and headers are not just the effect of a
  // new connection.
  EXPECT_EQ(second[0].remote_port, second[1].remote_port);
}

TEST_F(RequestTest, ProxyComesFromTheEnvironmentAndIsNotUsedForLoopback) {
  service_.SetDefault(Answer::Json(R"({"via":"proxy"})"));
  // libcurl by itself reads just the lower-case http_proxy for plain HTTP, so the upper-case name
  // works because the client looks it up.
  ScopedEnv proxy("HTTP_PROXY", service_.HttpBase());
  Request r = Standard("GET", "/x");
  r.base = "http://api.example.test/indexing";
  r.headers = StandardHeaders(kUserAgent, "");  // plain HTTP to another host takes no token

  EXPECT_EQ(Send(r).body, R"({"via":"proxy"})");
  const RecordedRequest got = OnlyRequest();
  // A proxy gets the full address as the target, a server just the path, so this shows which way
  // the request took.
  EXPECT_EQ(got.target, "http://api.example.test/indexing/x");
  EXPECT_EQ(got.Header("Host"), "api.example.test");

  service_.ClearRequests();
  // A proxy that refuses connections: had the loopback request gone through it, no answer would
  // have come.
  ScopedEnv closed_proxy("HTTP_PROXY", "http://127.0.0.1:" + std::to_string(ClosedPort()));
  EXPECT_EQ(Send(Standard("GET", "/x")).body, R"({"via":"proxy"})");
  EXPECT_EQ(OnlyRequest().target, "/indexing/x");
}

TEST_F(RequestTest, HttpsIsTrustedThroughSslCertFile) {
  service_.On("GET", "/indexing/secure", Answer::Json(R"({"tls":true})"));
  Request r = Standard("GET", "/secure");
  r.base = service_.HttpsBase() + "/indexing";
  // Without this the certificate is not trusted and the request ends without a response, as the
  // UntrustedCertificate case shows.
  ScopedEnv trust("SSL_CERT_FILE", service_.CaFile());

  const Response res = Send(r);

  EXPECT_TRUE(res.received) << res.error;
  EXPECT_EQ(res.body, R"({"tls":true})");
  EXPECT_TRUE(OnlyRequest().https);
}

struct NoResponseCase {
  // Address picks the failure by this name, and the test its hint, so the spelling must match the
  // comparisons there.
  std::string name;
  std::string error;  // the transport error named after the host
};

class NoResponseTest : public RequestTest, public testing::WithParamInterface<NoResponseCase> {
 protected:
  // The base of the address that gives no response, and its host and port.
  std::pair<std::string, std::string> Address() {
    const std::string& name = GetParam().name;
    if (name == "ConnectionRefused") {
      const std::string host = "127.0.0.1:" + std::to_string(ClosedPort());
      return {"http://" + host, host};
    }
    if (name == "ConnectionDropped") {
      service_.SetDefault(Answer::Drop());
      return {service_.HttpBase(), "127.0.0.1:" + std::to_string(service_.HttpPort())};
    }
    // Any other name gets the HTTPS address. SSL_CERT_FILE is not pointed at the service's
    // authority here, so the certificate check fails.
    return {service_.HttpsBase(), "127.0.0.1:" + std::to_string(service_.HttpsPort())};
  }
};

TEST_P(NoResponseTest, GivesEmptyBodyAndOneErrorLineWithoutToken) {
  const auto [base, host] = Address();
  Request r = Standard("POST", "/login");
  r.base = base;
  r.body = R"({"password":"hunter2"})";

  const Response res = Send(r);
  const std::string err = errors_.str();

  EXPECT_FALSE(res.received);
  EXPECT_EQ(res.body, "");
  // Zero because no headers arrived, unlike a body that fails halfway, which leaves the status
  // set.
  EXPECT_EQ(res.status, 0);
  // An untrusted certificate adds the hint on what chooses the trusted ones.
  const bool hint = GetParam().name == "UntrustedCertificate";
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), hint ? 2 : 1) << err;
  // Compares two truth values: the hint must be there for the untrusted certificate and must be
  // absent for the other causes.
  EXPECT_EQ(err.find("\nHint: SSL_CERT_FILE") != std::string::npos, hint) << err;
  EXPECT_TRUE(err.starts_with("No response from " + host + ": ")) << err;
  EXPECT_NE(err.find(GetParam().error), std::string::npos) << err;
  // Neither the token nor the password may appear in the report, whatever the cause of the
  // failure.
  EXPECT_EQ(err.find(kToken), std::string::npos);
  EXPECT_EQ(err.find("hunter2"), std::string::npos);
  EXPECT_EQ(res.error.find(kToken), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Causes, NoResponseTest,
                         testing::Values(NoResponseCase{"ConnectionRefused", "Couldn't connect"},
                                         NoResponseCase{"ConnectionDropped",
                                                        "the connection closed before an answer came; the request is not sent again"},
                                         NoResponseCase{"UntrustedCertificate", "certificate"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(RequestTest, SlowTlsHandshakeTimesOut) {
  // A listening socket that accepts connections in its backlog but never speaks TLS.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  // The kernel completes TCP connections for a listening socket even when accept is never called.
  // The connection therefore succeeds, and the TLS handshake waits for a reply that does not come.
  ASSERT_EQ(listen(fd, 4), 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  Request r = Standard("GET", "/x");
  r.base = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  ClientSettings settings;
  // Far below the default of 10 seconds, so the test ends quickly and it is this limit that fires,
  // not the one for connecting.
  settings.tls_handshake_timeout = std::chrono::milliseconds(300);

  const Response res = Client(settings).Send(r, errors_);
  close(fd);

  EXPECT_FALSE(res.received);
  EXPECT_EQ(res.error, "TLS handshake timeout");
}

// Over plain HTTP, the token and the password go only to this machine. The proxy stands in for
// the other host: whatever would go there arrives at the fake service.
TEST_F(RequestTest, CredentialsGoOverPlainHttpOnlyToLoopback) {
  service_.SetDefault(Answer::Json("{}"));
  ScopedEnv proxy("HTTP_PROXY", service_.HttpBase());
  struct Case {
    std::string host;
    std::string token;
    bool password;
    std::string refusal;  // empty: the request is sent
  } cases[] = {
      {"api.example.test", kToken, false, "the token goes over plain HTTP only to a loopback address"},
      {"api.example.test", "", true, "a password goes over plain HTTP only to a loopback address"},
      {"127.0.0.1.example.test", kToken, false, "the token goes over plain HTTP only to a loopback address"},
      {"api.example.test", "", false, ""},
      {"localhost:" + std::to_string(service_.HttpPort()), kToken, true, ""},
      {"127.0.0.1:" + std::to_string(service_.HttpPort()), kToken, true, ""},
  };
  for (const Case& c : cases) {
    service_.ClearRequests();
    errors_.str("");
    Request r = Standard("POST", "/login");
    r.base = "http://" + c.host;
    r.headers = StandardHeaders(kUserAgent, c.token);
    r.body = R"({"password":"hunter2"})";
    // This flag decides, not the text: the body holds a password in each round, yet the fourth
    // case, with an empty token and no flag, is sent to the other host.
    r.body_holds_password = c.password;

    const Response res = Send(r);

    EXPECT_EQ(res.received, c.refusal.empty()) << c.host;
    EXPECT_EQ(service_.Requests().size(), c.refusal.empty() ? 1u : 0u) << c.host;
    // The message states the port even when the address leaves it out: "api.example.test" is
    // reported as "api.example.test:80".
    const std::string host = c.host.find(':') == std::string::npos ? c.host + ":80" : c.host;
    EXPECT_EQ(errors_.str(), c.refusal.empty() ? "" : "Not sending to " + host + ": " + c.refusal + "\n") << c.host;
  }
}

TEST_F(RequestTest, HeaderWithALineBreakOrNulIsNotSent) {
  // Sent as it stands, the first token would add a header line of its own. The last needs its
  // length of 5 given, since a string made from the literal alone would end at the NUL.
  for (const std::string& token : {std::string("tok\r\nX-Admin: 1"), std::string("tok\nX"),
                                   std::string("tok\rX"), std::string("tok\0X", 5)}) {
    errors_.str("");
    Request r = Standard("GET", "/x");
    r.headers = StandardHeaders(kUserAgent, token);

    const Response res = Send(r);

    EXPECT_FALSE(res.received);
    EXPECT_EQ(errors_.str(), "Not sending to 127.0.0.1:" + std::to_string(service_.HttpPort()) +
                                 ": the Authorization header holds a line break or NUL byte\n");
  }
  // Checked once after the loop: the requests are not cleared in between, so one sent in any round
  // would still be here.
  EXPECT_TRUE(service_.Requests().empty());
}

// A redirect to another origin goes on only without the body: the body (a password, say) was
// meant for this origin alone.
TEST_F(RequestTest, RedirectToAnotherOriginIsNotFollowedWithTheBody) {
  FakeService other;
  ASSERT_TRUE(other.ok());
  other.SetDefault(Answer::Json(R"({"from":"other"})"));
  // A redirect is followed when the next request has no body: 302 and 303 turn the POST into a
  // GET, and the GET with 307 never sent its body in the first place.
  struct Case {
    int status;
    std::string method;
    bool followed;
  } cases[] = {{307, "POST", false}, {308, "PATCH", false}, {303, "POST", true}, {302, "POST", true},
               {307, "GET", true}};
  for (const Case& c : cases) {
    other.ClearRequests();
    errors_.str("");
    Answer moved = Answer::Redirect(c.status, other.HttpBase() + "/v1/login");
    // When the redirect is not followed, this text comes back as the body of the answer.
    moved.body = "moved elsewhere";
    service_.On(c.method, "/indexing/login", moved);
    Request r = Standard(c.method, "/login");
    r.body = R"({"password":"hunter2"})";

    const Response res = Send(r);

    const auto arrived = other.Requests();
    ASSERT_EQ(arrived.size(), c.followed ? 1u : 0u) << c.status << " " << c.method;
    if (c.followed) {
      EXPECT_EQ(arrived[0].body, "") << c.status;
      EXPECT_EQ(res.body, R"({"from":"other"})");
      EXPECT_EQ(errors_.str(), "");
    } else {
      // As with a refused step down to HTTP, the caller gets the redirect as a complete answer,
      // and the report says why it went no further.
      EXPECT_TRUE(res.received);
      EXPECT_EQ(res.status, c.status);
      EXPECT_EQ(res.body, "moved elsewhere");
      EXPECT_EQ(errors_.str(), "Not following a redirect from http://127.0.0.1:" + std::to_string(service_.HttpPort()) +
                                   " to http://127.0.0.1:" + std::to_string(other.HttpPort()) +
                                   ": the request has a body\n");
    }
  }
}

TEST_F(RequestTest, BaseThatIsNotAnAbsoluteHttpUrlSendsNothing) {
  Request r = Standard("GET", "/x");
  // Host and port without a scheme: the client must refuse this rather than assume http.
  r.base = "127.0.0.1:" + std::to_string(service_.HttpPort()) + "/indexing";
  r.base_name = "INDEXING_API_BASE";

  const Response res = Send(r);

  EXPECT_FALSE(res.received);
  EXPECT_TRUE(service_.Requests().empty());
  // The report uses base_name in place of a host, since no host can be taken from such a base.
  EXPECT_EQ(errors_.str(), "INDEXING_API_BASE is not an absolute http or https URL; nothing is sent to it\n");
}

}  // namespace
}  // namespace net
