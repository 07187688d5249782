// batch import url run in-process against the in-memory indexing service: the request it sends
// and what it prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/in_process.h"

namespace {

using testsupport::Answer;

const std::string kBatches = "/indexing/document-groups/g-1/batches";

class BatchImport : public testsupport::CommandTest {
 protected:
  // Each run works in group g-1, the one kBatches names, so the answers set up below are found by
  // their path.
  testsupport::RunResult Run(const std::vector<std::string>& args) {
    return CommandTest::Run(args, {{"TERRAVANE_DOCUMENT_GROUP_ID", "g-1"}});
  }
  // The one request the run sent, checked for exactly the standard headers.
  testsupport::RecordedRequest Only() {
    const std::vector<testsupport::RecordedRequest> requests = svc.Requests();
    // Reports a wrong count and returns an empty request instead of indexing; the caller's own
    // checks then fail too, without a crash.
    if (requests.size() != 1) {
      ADD_FAILURE() << requests.size() << " requests";
      return {};
    }
    // Compared as a whole, so an extra header fails the test just as a missing one does.
    const decltype(requests[0].headers) standard = {
        {"User-Agent", testsupport::kUserAgent}, {"Content-Type", "application/json"}, {"Authorization", "Bearer tok"}};
    EXPECT_EQ(requests[0].headers, standard);
    return requests[0];
  }
};

TEST_F(BatchImport, UrlWithOneArgumentCreatesACliBatchFile) {
  svc.On("POST", kBatches, Answer::Json(R"({"id": "new-7", "name": "CLI BatchFile"})"));
  auto r = Run({"batch", "import", "url", "https://files.example/b 1.json?x=<1>"});
  EXPECT_EQ(Body(r), "new-7\n");
  auto req = Only();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, kBatches);
  // The URL reaches the body as typed, its space and angle brackets neither percent-encoded nor
  // escaped.
  EXPECT_EQ(req.body, R"({"name":"CLI BatchFile","fileUrl":"https://files.example/b 1.json?x=<1>"})");
}

// The URL comes first and the batch id second; a third argument changes nothing, and the URL's
// form is not checked before sending.
TEST_F(BatchImport, UrlWithTwoArgumentsPatchesThatBatch) {
  const std::string reply = R"({"error": "batch locked", "codes": [1, 2]})";
  // The id must stay one path segment: "b/7 x" becomes "b%2F7%20x", as a bare slash would name
  // another path.
  svc.On("PATCH", kBatches + "/b%2F7%20x", Answer::Json(reply, 409));
  auto r = Run({"batch", "import", "url", "not even a url", "b/7 x", "ignored"});
  // The 409 answer is printed like a success. The indented text ends in a line break and the
  // command adds its own, hence two.
  EXPECT_EQ(Body(r), "{\n  \"error\": \"batch locked\",\n  \"codes\": [1, 2]\n}\n\n");
  auto req = Only();
  EXPECT_EQ(req.method, "PATCH");
  EXPECT_EQ(req.target, kBatches + "/b%2F7%20x");
  EXPECT_EQ(req.body, R"({"fileUrl":"not even a url"})");
}

TEST_F(BatchImport, NoReplyPrintsAnEmptyLine) {
  // The connection gives no answer, so the outcome's text is empty and the command's own line
  // break is all that is printed.
  svc.SetDefault(Answer::Drop());
  auto r = Run({"batch", "import", "url", "https://x/b.json"});
  EXPECT_EQ(Body(r), "\n");
}

}  // namespace
