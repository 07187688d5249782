// batch export: the reply printed or saved as a file. The completion filter in the request is
// tested in-process (src/cmd/batch_export_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RunOptions;
using testsupport::Sandbox;

const std::string kBatch = "/indexing/document-groups/g-1/batches/b-1";
const std::string kReply = R"({"id":"b-1","name":"Smith","documents":[{"id":"d-1","completed":true}]})";
const std::string kIndented =
    "{\n  \"id\": \"b-1\",\n  \"name\": \"Smith\",\n  \"documents\": [\n    {\n      \"id\": \"d-1\",\n"
    "      \"completed\": true\n    }\n  ]\n}\n";

class BatchExport : public ::testing::Test {
 protected:
  void SetUp() override { svc_.On("GET", kBatch, Answer::Json(kReply)); }
  testsupport::RunResult Run(const std::vector<std::string>& args) {
    return box_.Run(args, RunOptions{.env = {{"TERRAVANE_API_TOKEN", "tok"}, {"TERRAVANE_DOCUMENT_GROUP_ID", "g-1"}},
                                     .service = &svc_});
  }

  FakeService svc_;
  Sandbox box_;
};

TEST_F(BatchExport, WithoutAFileTheReplyIsPrintedIndented) {
  EXPECT_EQ(e2e::Body(Run({"batch", "export", "b-1"})), kIndented + "\n");
}

TEST_F(BatchExport, WithAFileTheReplyIsSavedWholeAndNothingPrinted) {
  fs::path file = box_.work_dir() / "out.json";
  Sandbox::WriteFile(file, std::string(4000, 'x'));
  auto r = Run({"batch", "export", "b-1", "out.json", "ignored"});
  EXPECT_EQ(e2e::Body(r), "");
  EXPECT_EQ(Sandbox::ReadFile(file), kIndented);

  fs::path fresh = box_.work_dir() / "fresh.json";
  Run({"batch", "export", "b-1", "fresh.json"});
  EXPECT_EQ(Sandbox::ReadFile(fresh), kIndented);
  EXPECT_EQ(e2e::FileMode(fresh), 0644u);

  // The saved file reads back as a batch file.
  EXPECT_EQ(e2e::Body(Run({"batchfile", "info", "fresh.json"})),
            "Batch ID: b-1\nBatch Name: Smith\nDocument Count: 1\n");
}

// A batch of some megabytes goes to the file through a spool, laid out in pieces: the file holds
// what the screen shows, and nothing else is left in the folder.
TEST_F(BatchExport, ALargeBatchIsSavedAsItIsPrinted) {
  std::string reply = R"({"id":"b-2","documents":[)";
  for (int i = 0; i < 20000; ++i) {
    if (i > 0) reply += ',';
    reply += R"({"id":"d-)";
    reply += std::to_string(i);
    reply += R"(","tags":["a","b"],"json":{"book":401,"grantors":["SMITH JOHN \u00e9"]}})";
  }
  reply += "]}";
  svc_.On("GET", "/indexing/document-groups/g-1/batches/b-2", Answer::Json(reply));
  const std::string printed = e2e::Body(Run({"batch", "export", "b-2"}));
  ASSERT_GT(printed.size(), 2000000u);
  EXPECT_EQ(e2e::Body(Run({"batch", "export", "b-2", "big.json"})), "");
  EXPECT_EQ(Sandbox::ReadFile(box_.work_dir() / "big.json") + "\n", printed);
  EXPECT_EQ(std::distance(fs::directory_iterator(box_.work_dir()), fs::directory_iterator()), 1);
}

// A file is saved only from a batch that came; on the screen whatever came is shown.
TEST_F(BatchExport, ErrorReplyAndNoReplyLeaveTheFileAsItWas) {
  svc_.On("GET", "/indexing/document-groups/g-1/batches/nope", Answer::Json(R"({"error":"not found"})", 404));
  Sandbox::WriteFile(box_.work_dir() / "keep.json", "old");
  auto r = Run({"batch", "export", "nope", "keep.json"});
  EXPECT_EQ(e2e::Body(r), "");
  EXPECT_EQ(r.err, "keep.json was not written: the service answered 404: not found\n");
  EXPECT_EQ(Sandbox::ReadFile(box_.work_dir() / "keep.json"), "old");
  EXPECT_EQ(e2e::Body(Run({"batch", "export", "nope"})), "{\n  \"error\": \"not found\"\n}\n\n");

  svc_.On("GET", "/indexing/document-groups/g-1/batches/gone", Answer::Drop());
  r = Run({"batch", "export", "gone", "keep.json"});
  EXPECT_EQ(e2e::Body(r), "");
  EXPECT_EQ(Sandbox::ReadFile(box_.work_dir() / "keep.json"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(box_.work_dir()), fs::directory_iterator()), 1);
  EXPECT_EQ(e2e::Body(Run({"batch", "export", "gone"})), "\n");
}

TEST_F(BatchExport, UnwritableFilePrintsTheFailure) {
  EXPECT_EQ(e2e::Body(Run({"batch", "export", "b-1", "no/such/dir.json"})),
            "open no/such/dir.json: no such file or directory\n");
  EXPECT_EQ(e2e::Body(Run({"batch", "export", "b-1", "."})), "open .: is a directory\n");
}

}  // namespace
