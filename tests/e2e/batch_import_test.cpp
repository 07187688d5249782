// batch import file and document: the request each one sends and what it prints. batch import
// url is tested in-process (src/cmd/batch_import_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RunOptions;
using testsupport::Sandbox;

// Runs the program against a fake service and compares each recorded request, and the text the
// program prints, with expected strings. The fixture holds the service and the sandbox: its Run
// starts the program in the one, pointed at the other, and its Only fetches the single request
// that the run sent. Replies have to be set on the service before the run, and a loop that calls
// Only clears the recorded requests first, because Only expects exactly one.
const std::string kBatches = "/indexing/document-groups/g-1/batches";

class BatchImport : public ::testing::Test {
 protected:
  // The group id g-1 is also part of kBatches, and Only expects the token tok in the Authorization
  // header, so these values change together.
  RunOptions Options() const {
    return RunOptions{.env = {{"TERRAVANE_API_TOKEN", "tok"}, {"TERRAVANE_DOCUMENT_GROUP_ID", "g-1"}},
                      .service = &svc_};
  }
  testsupport::RunResult Run(const std::vector<std::string>& args) { return box_.Run(args, Options()); }
  // The one request the run sent, checked for the standard headers.
  testsupport::RecordedRequest Only() {
    // EXPECT_EQ lets the test go on after a wrong count, so the empty case has to return before
    // requests[0] is read. The caller then compares with a blank request and fails there too.
    auto requests = svc_.Requests();
    EXPECT_EQ(requests.size(), 1u);
    if (requests.empty()) return {};
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer tok");
    EXPECT_EQ(requests[0].Header("User-Agent"), e2e::kUserAgent);
    return requests[0];
  }

  FakeService svc_;
  Sandbox box_;
};

// The file's top-level "id" decides: any value, null included, updates that batch; no "id"
// creates a new one. The body is the file byte for byte in both cases.
TEST_F(BatchImport, FileCreatesOrUpdatesByItsTopLevelId) {
  struct Case {
    std::string file;
    std::string method;
    std::string target;
  };
  // The id goes into the target as text: 42 gives /42, null leaves nothing after the slash, and
  // the blank and slash of "a b/c" become %20 and %2F, so that the id stays one path segment. An
  // id in a nested object or in an array element is not top-level.
  const std::vector<Case> cases = {
      {"{\n  \"id\": \"b-1\",\n  \"documents\": []\n}\n", "PATCH", kBatches + "/b-1"},
      {"{\"documents\": [{\"id\": \"d-1\"}], \"name\" : \"x\"}", "POST", kBatches},
      {"  {\"id\": null, \"documents\": []}  \n\n", "PATCH", kBatches + "/"},
      {"{\"id\": 42}", "PATCH", kBatches + "/42"},
      {"{\"id\": \"a b/c\"}", "PATCH", kBatches + "/a%20b%2Fc"},
      {"{\"name\": {\"id\": \"nested\"}}", "POST", kBatches},
      {"[{\"id\": \"in-array\"}]", "POST", kBatches},
      {"plain text, not JSON", "POST", kBatches},
      {"", "POST", kBatches},
  };
  svc_.SetDefault(Answer::Json(R"({"id": "reply-id"})"));
  for (const Case& c : cases) {
    svc_.ClearRequests();
    Sandbox::WriteFile(box_.work_dir() / "batch.json", c.file);
    auto r = Run({"batch", "import", "file", "batch.json"});
    EXPECT_EQ(e2e::Body(r), "reply-id\n") << c.file;
    auto req = Only();
    EXPECT_EQ(req.method, c.method) << c.file;
    EXPECT_EQ(req.target, c.target) << c.file;
    EXPECT_EQ(req.body, c.file);
  }
}

TEST_F(BatchImport, FileReplyWithoutIdIsPrintedIndented) {
  // Status 422 does not keep the reply from being printed: having no id, it is laid out with
  // two-space indents and followed by a blank line.
  svc_.On("POST", kBatches, Answer::Json(R"({"message":"invalid batch","errors":[{"field":"documents"}]})", 422));
  Sandbox::WriteFile(box_.work_dir() / "batch.json", "{}");
  auto r = Run({"batch", "import", "file", "batch.json"});
  EXPECT_EQ(e2e::Body(r),
            "{\n  \"message\": \"invalid batch\",\n  \"errors\": [\n    {\n      \"field\": \"documents\"\n    }\n  ]\n}\n\n");
}

TEST_F(BatchImport, DocumentIsPostedUnchangedAndItsReplyPrintedAsReceived) {
  // The uneven blanks, the line break and the tab are there so that any reformatting of the
  // document on its way would show.
  const std::string doc = "{ \"instrumentNumber\":\"2019-1\",\n\t\"book\" : 12 }";
  struct Case {
    std::string reply;
    std::string out;
  };
  const std::vector<Case> cases = {
      {R"({"id": "doc-9", "status": "saved"})", "doc-9\n"},
      {"{\"saved\":true,\n    \"warnings\":[ ]}", "{\"saved\":true,\n    \"warnings\":[ ]}\n"},
      {"Bad Gateway", "Bad Gateway\n"},
  };
  Sandbox::WriteFile(box_.work_dir() / "doc.json", doc);
  for (const Case& c : cases) {
    svc_.ClearRequests();
    svc_.On("POST", kBatches + "/b-1/documents", Answer::Json(c.reply));
    auto r = Run({"batch", "import", "document", "b-1", "doc.json"});
    EXPECT_EQ(e2e::Body(r), c.out);
    auto req = Only();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, kBatches + "/b-1/documents");
    EXPECT_EQ(req.body, doc);
  }
}

TEST_F(BatchImport, UnreadableFileIsReportedAndNothingIsSent) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"batch", "import", "file", "missing.json"},
        std::vector<std::string>{"batch", "import", "document", "b-1", "missing.json"}}) {
    auto r = Run(args);
    // A failed open still ends with status 0, so the printed message is what tells the failure.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(e2e::Body(r), "open missing.json: no such file or directory\n") << args[2];
  }
  EXPECT_TRUE(svc_.Requests().empty());
}

}  // namespace
