// What a run does when the connection or the service misbehaves: a request is sent at most
// once, an answer counts only when it arrived whole, and no request waits or grows for ever.
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::RecordedRequest;
using testsupport::Sandbox;

class Faults : public e2e::ServiceTest {
 protected:
  // The one line a request without response leaves on standard error.
  std::string NoResponse(const std::string& why) const {
    return "No response from 127.0.0.1:" + std::to_string(svc.HttpPort()) + ": " + why + "\n";
  }
};

const std::string kNotSentAgain = "the connection closed before an answer came; the request is not sent again";

// The service reads the request that comes on a connection it already answered on, and closes
// that connection without answering. libcurl would send the request again on a new one.
TEST_F(Faults, ARequestOnAReusedConnectionThatClosesGoesOutOnce) {
  const std::string kLand = "/indexing/document-groups/g1/land-validations/";
  const std::string kAuto = "/indexing/document-groups/g1/auto-completes";
  const std::string kBatches = "/indexing/document-groups/g1/batches";
  const auto drop_when_reused = [](Answer answer) {
    return [answer](const RecordedRequest& r) { return r.reused ? Answer::Drop() : answer; };
  };
  svc.On("GET", kLand, drop_when_reused(Answer::Json(R"({"total":25000,"data":[{"id":1}]})")));
  svc.On("POST", kAuto, drop_when_reused(Answer::Json(R"({"id":5})")));
  svc.On("POST", "/api/document-groups/g1/searches/", Answer::Json(R"({"id":"S1"})"));
  svc.On("POST", kBatches, drop_when_reused(Answer::Json(R"({"id":"B1"})")));
  Sandbox::WriteFile(box.work_dir() / "ac.json",
                     R"({"autocompletes":[{"type":"t","value":"a"},{"type":"t","value":"b"},)"
                     R"({"type":"t","value":"c"}]})");
  struct Case {
    std::vector<std::string> args;
    std::string method, path;
    std::vector<std::string> arrived;  // the query or the body of each request that arrived
    std::string out;
    std::string more_err = "";  // what the command itself adds on standard error
  } cases[] = {
      {{"landvalidations", "list", "all"},
       "GET",
       kLand,
       {"compact=1&page=1&size=10000", "compact=1&page=2&size=10000", "compact=1&page=3&size=10000"},
       "{\n  \"landvalidations\": [\n    {\n      \"id\": 1\n    },\n    {\n      \"id\": 1\n    }\n  ]\n}\n\n",
       "The list is incomplete: page 2 of 3: no response from the service: " + kNotSentAgain + "\n"},
      {{"autocompletes", "import", "ac.json"},
       "POST",
       kAuto,
       {R"({"type":"t","value":"a"})", R"({"type":"t","value":"b"})", R"({"type":"t","value":"c"})"},
       "Importing autocompletes: 3 entries\n.\nId: <new record>\nt: b\n\n.Complete\n"},
      {{"search", "create", "--grantor", "SMITH", "--batch", "Smith"},
       "POST",
       kBatches,
       {R"({"name":"Smith","searchId":"S1"})"},
       "Batch ID:\n\n"},
  };
  for (const Case& c : cases) {
    svc.ClearRequests();
    const auto r = Run(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(e2e::Body(r), c.out) << c.args[0];
    EXPECT_EQ(r.err, NoResponse(kNotSentAgain) + c.more_err) << c.args[0];
    std::vector<std::string> arrived;
    for (const RecordedRequest& q : svc.RequestsTo(c.path)) {
      if (q.method == c.method) arrived.push_back(c.method == "GET" ? q.query : q.body);
    }
    EXPECT_EQ(arrived, c.arrived) << c.args[0];
  }
}

// An answer whose framing or compression does not end as it should is no answer: the command
// goes on with an empty result, and standard error tells why.
TEST_F(Faults, AnAnswerThatStopsShortIsNoAnswer) {
  std::string text = R"({"documents":[)";
  for (int i = 0; i < 2000; ++i) text += R"({"id":"d)" + std::to_string(i) + R"("},)";
  text += R"({"id":"last"}]})";
  const std::string gzip = testsupport::Compressed(text, "gzip");
  const auto framed = [&](Answer::Framing framing, bool compressed) {
    Answer a = Answer::Json(text);
    a.framing = framing;
    a.gzip = compressed;
    a.cut_after = (compressed ? gzip.size() : text.size()) / 2;
    return a;
  };
  // Compressed data cut short, but framed as whole: its length in Content-Length, or the last
  // chunk after it.
  Answer gzip_length = Answer::Json(gzip.substr(0, gzip.size() / 2));
  gzip_length.headers.emplace_back("Content-Encoding", "gzip");
  Answer gzip_chunks = gzip_length;
  gzip_chunks.framing = Answer::Framing::kChunked;
  Answer deflate = Answer::Json(testsupport::Compressed(text, "deflate").substr(0, 300));
  deflate.headers.emplace_back("Content-Encoding", "deflate");
  Answer brotli = Answer::Json("\x1b\x03\x00\xf8\xa5\x40\x02", 200);
  brotli.headers.emplace_back("Content-Encoding", "br");
  Answer whole_gzip = Answer::Json(text);
  whole_gzip.gzip = true;
  whole_gzip.framing = Answer::Framing::kClose;
  struct Case {
    std::string name;
    Answer answer;
    std::string why;  // empty: the answer is whole
  } cases[] = {
      {"Content-Length not reached", framed(Answer::Framing::kLength, false),
       "transfer closed with " + std::to_string(text.size() - text.size() / 2) + " bytes remaining to read"},
      {"no last chunk", framed(Answer::Framing::kChunked, false),
       "transfer closed with outstanding read data remaining"},
      {"gzip, Content-Length not reached", framed(Answer::Framing::kLength, true),
       "transfer closed with " + std::to_string(gzip.size() - gzip.size() / 2) + " bytes remaining to read"},
      {"gzip ended by closing the connection early", framed(Answer::Framing::kClose, true),
       "the answer's gzip data stops before its end"},
      {"gzip cut, with a matching Content-Length", gzip_length, "the answer's gzip data stops before its end"},
      {"gzip cut, then the last chunk", gzip_chunks, "the answer's gzip data stops before its end"},
      {"deflate cut", deflate, "the answer's deflate data stops before its end"},
      {"an encoding not asked for", brotli, "the answer is encoded as br, which was not asked for"},
      {"gzip ended by closing the connection after its end", whole_gzip, ""},
  };
  for (const Case& c : cases) {
    svc.On("GET", "/indexing/document-groups/g1/batches/B", c.answer);
    const auto r = Run({"batch", "info", "B"});
    EXPECT_EQ(r.status, 0) << c.name;
    if (c.why.empty()) {
      EXPECT_TRUE(e2e::Body(r).ends_with("{\n      \"id\": \"last\"\n    }\n  ]\n}\n\n")) << c.name;
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_TRUE(e2e::Body(r) == "\n") << c.name << ": " << e2e::Body(r).size() << " bytes printed";
      EXPECT_EQ(r.err, NoResponse(c.why)) << c.name;
    }
  }
}

TEST_F(Faults, NothingArrivingForTheStallLimitEndsTheRequest) {
  Answer before = Answer::Json("{}");
  before.stall = Answer::Stall::kBeforeAnswer;
  Answer midway = Answer::Json(R"({"id":"B","name":"never finished"})");
  midway.stall = Answer::Stall::kMidAnswer;
  midway.cut_after = 10;
  for (const Answer& answer : {before, midway}) {
    svc.On("GET", "/indexing/document-groups/g1/batches/B", answer);
    const auto r = Run({"batch", "info", "B"}, {{"TVANE_STALL_SECONDS", "1"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(e2e::Body(r), "\n");
    EXPECT_EQ(r.err, NoResponse("nothing arrived for 1 second (TVANE_STALL_SECONDS)"));
  }
}

// The limit counts the answer as decoded, so a small compressed body that unpacks to much stops
// as early as an endless one.
TEST_F(Faults, AnAnswerHeldInMemoryStopsAtItsLimit) {
  Answer endless = Answer::Json(R"({"id":"B","filler":")" + std::string(60000, 'x') + "\"}");
  endless.endless = true;
  Answer bomb = Answer::Json(std::string(8 << 20, ' ') + "{}");
  bomb.gzip = true;
  Answer below = Answer::Json("[\"" + std::string(1000000, 'y') + "\"]");
  below.gzip = true;
  struct Case {
    std::string name;
    Answer answer;
    std::string err;
  } cases[] = {
      {"endless", endless, NoResponse("the answer is larger than 1 MB (TVANE_MAX_ANSWER_MB)")},
      {"gzip bomb", bomb, NoResponse("the answer is larger than 1 MB (TVANE_MAX_ANSWER_MB)")},
      {"below the limit", below, ""},
  };
  for (const Case& c : cases) {
    svc.On("GET", "/indexing/document-groups/g1/batches/B", c.answer);
    const auto r = Run({"batch", "info", "B"}, {{"TVANE_MAX_ANSWER_MB", "1"}});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    const std::string printed = c.err.empty() ? "[\n  \"" + std::string(1000000, 'y') + "\"\n]\n\n" : "\n";
    EXPECT_TRUE(e2e::Body(r) == printed) << c.name;
  }
}

}  // namespace
