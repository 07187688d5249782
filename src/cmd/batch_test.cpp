// The batch commands that list, inspect, create, delete and publish batches, run in-process
// against the in-memory indexing and portal services.
#include <gtest/gtest.h>

#include "json/json.h"
#include "support/in_process.h"

namespace {

using testsupport::Answer;

const std::string kBatches = "/indexing/document-groups/g1/batches";
const std::string kSearches = "/api/document-groups/g1/searches/";

using BatchTest = testsupport::CommandTest;

// These commands share one shape: a single request with an empty body, whose reply is printed
// indented. Surplus arguments are ignored, and an id is percent-encoded whether it goes into the
// path or, for savetosearch, into the query: "b/1 x" becomes "b%2F1%20x".
TEST_F(BatchTest, PlainCommandsPrintTheReplyIndented) {
  const std::string reply = R"({"id":"b 1","documents":[1,2,3],"meta":{"state":"ok"}})";
  // Indented text already ends in a line break; the one added here is the command's own.
  const std::string printed = json::Indent(reply) + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string method, target;
  } cases[] = {
      {{"batch", "list"}, "GET", kBatches},
      {{"batch", "list", "ignored", "args"}, "GET", kBatches},
      {{"batch", "info", "b/1 x", "more"}, "GET", kBatches + "/b%2F1%20x"},
      {{"batch", "delete", "b/1"}, "DELETE", kBatches + "/b%2F1"},
      {{"batch", "savetosearch", "b/1 x"}, "GET",
       "/indexing/document-groups/g1/queue-process-documents?exportTo=terravane&batchId=b%2F1%20x"},
  };
  for (const auto& c : cases) {
    svc.ClearRequests();
    // The answer is bound to this case's method and target, so it is set anew for each pass.
    svc.On(c.method, c.target, Answer::Json(reply));
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), printed) << c.args[1];
    auto sent = svc.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, c.method);
    EXPECT_EQ(sent[0].target, c.target);
    EXPECT_EQ(sent[0].body, "");
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer tok");
  }
}

// An error status changes neither the printing nor the layout: the 404 body is indented like any
// reply, and an empty 204 leaves just the command's line break.
TEST_F(BatchTest, ErrorRepliesAndSilenceArePrintedAsTheyCame) {
  svc.On("GET", kBatches + "/nope", Answer::Json(R"({"message":"not found"})", 404));
  EXPECT_EQ(Body(Run({"batch", "info", "nope"})), "{\n  \"message\": \"not found\"\n}\n\n");
  svc.On("DELETE", kBatches + "/b1", Answer::Text("", "", 204));
  EXPECT_EQ(Body(Run({"batch", "delete", "b1"})), "\n");
}

// A missing argument must end the run with status 1 before anything reaches the service, which
// matters most for the commands that create or delete.
TEST_F(BatchTest, ArgumentsAreRequired) {
  for (const char* command : {"info", "create", "createfromtag", "delete", "savetosearch"}) {
    EXPECT_EQ(Run({"batch", command}).status, 1) << command;
  }
  EXPECT_TRUE(svc.Requests().empty());
}

// The second argument becomes searchId, and later ones are ignored. An empty second argument
// counts as not given: the key is left out rather than sent as an empty string.
TEST_F(BatchTest, CreateSendsNameAndOptionalSearchId) {
  svc.On("POST", kBatches, Answer::Json(R"({"id":"b1"})"));
  struct Case {
    std::vector<std::string> args;
    std::string body;
  } cases[] = {
      {{"Smith & Co"}, R"({"name":"Smith & Co"})"},
      {{"Smith", "S1", "extra"}, R"({"name":"Smith","searchId":"S1"})"},
      {{"Smith", ""}, R"({"name":"Smith"})"},
      {{"A<\"x\">"}, R"({"name":"A\u003c\"x\"\u003e"})"},
  };
  for (const auto& c : cases) {
    // Forgets the requests but must leave the answer set before the loop in place, since each case
    // relies on it to print b1.
    svc.ClearRequests();
    std::vector<std::string> args = {"batch", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Body(Run(args)), "b1\n");
    auto sent = svc.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, kBatches);
    EXPECT_EQ(sent[0].body, c.body);
  }
}

// What is printed hangs on a top-level "id" in the reply, not on the status. A string id goes out
// bare, a number as its digits, null as nothing, and an object as its JSON text unchanged. A reply
// without that key, such as the 409 error or the array ["id"], is printed whole and indented, so
// that the cause is seen.
TEST_F(BatchTest, CreatePrintsTheIdReply) {
  struct Case {
    Answer answer;
    std::string printed;
  } cases[] = {
      {Answer::Json(R"({"name":"x","id":"b-9"})"), "b-9\n"},
      {Answer::Json(R"({"id":42})"), "42\n"},
      {Answer::Json(R"({"id":null})"), "\n"},
      {Answer::Json(R"({"id":{"k":[1, 2]}})"), "{\"k\":[1, 2]}\n"},
      {Answer::Json(R"({"error":"duplicate name"})", 409), "{\n  \"error\": \"duplicate name\"\n}\n\n"},
      {Answer::Json(R"(["id"])"), "[\"id\"]\n\n"},
      {Answer::Text("", "", 500), "\n"},
  };
  for (const auto& c : cases) {
    // Each pass sets the answer for the same method and path again, so the newest one has to win
    // over those before it.
    svc.On("POST", kBatches, c.answer);
    EXPECT_EQ(Body(Run({"batch", "create", "B"})), c.printed) << c.answer.body;
  }
}

// The search must run first, because its id, S9 here, goes into the batch as searchId. All the
// arguments become tags of the search, but the first alone names the batch.
TEST_F(BatchTest, CreateFromTagSearchesThenCreates) {
  svc.On("POST", kSearches, Answer::Json(R"({"id":"S9"})"));
  svc.On("POST", kBatches, Answer::Json(R"({"id":"b1"})"));
  auto r = Run({"batch", "createfromtag", "OAK HILLS", "B&C"});
  EXPECT_EQ(Body(r), "b1\n");
  auto sent = svc.Requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method + " " + sent[0].target, "POST " + kSearches);
  EXPECT_EQ(sent[0].body, R"({"queryParams":{"tags":["OAK HILLS","B\u0026C"],"excludeRelatedDocuments":1}})");
  EXPECT_EQ(sent[0].Header("Authorization"), "Bearer tok");
  EXPECT_EQ(sent[1].method + " " + sent[1].target, "POST " + kBatches);
  EXPECT_EQ(sent[1].body, R"({"name":"OAK HILLS","searchId":"S9"})");
}

// A failed search does not stop the command: the batch is still created, under the tag's name and
// without a searchId, and the search's error text is not printed.
TEST_F(BatchTest, CreateFromTagWithoutSearchIdCreatesANamedBatch) {
  svc.On("POST", kSearches, Answer::Json(R"({"error":"bad"})", 500));
  svc.On("POST", kBatches, Answer::Json(R"({"id":"b2"})"));
  EXPECT_EQ(Body(Run({"batch", "createfromtag", "A"})), "b2\n");
  auto sent = svc.Requests();
  // Both requests are expected even though the first was answered with status 500.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].body, R"({"name":"A"})");
}

}  // namespace
