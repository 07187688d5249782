// "-" in place of a file name: the commands that read a file read standard input instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::Sandbox;

// Feeds commands through standard input with "-" as the file argument, then compares the printed
// text and the request that reached a fake service. The import commands send what they read, while
// the batchfile commands work locally and send nothing. A second test covers the exception, a
// replacement, which needs a real file to rewrite.
const std::string kGroup = "/indexing/document-groups/g1";

TEST(StandardInput, DashReadsStandardInputWhereACommandReadsAFile) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string request;  // "METHOD target body" of the one request sent; "" for none
  };
  // Spacing and the final line break return in the expected PATCH body, so the input has to pass
  // through unchanged. The second document has no id: the count is 2, yet "documents.#.id" finds
  // one value.
  const std::string batch = "{\"id\": \"b-1\", \"name\": \"N\", \"documents\": [{\"id\": \"d\"}, {}]}\n";
  // A batch with an id is sent as a PATCH to that id, one without as a POST to the collection.
  const std::vector<Case> cases = {
      {{"batch", "import", "file", "-"}, batch, "reply-id\n", "PATCH " + kGroup + "/batches/b-1 " + batch},
      {{"batch", "import", "file", "-"}, "{\"documents\": []}", "reply-id\n",
       "POST " + kGroup + "/batches {\"documents\": []}"},
      {{"batch", "import", "document", "b-1", "-"}, "{\"book\" : 12}", "reply-id\n",
       "POST " + kGroup + "/batches/b-1/documents {\"book\" : 12}"},
      {{"autocompletes", "import", "-"}, R"({"autocompletes":[{"type":"city","value":"Elm"}]})",
       "Importing autocompletes: 1 entries\n.Complete\n",
       "POST " + kGroup + R"(/auto-completes {"type":"city","value":"Elm"})"},
      {{"batchfile", "info", "-"}, batch, "Batch ID: b-1\nBatch Name: N\nDocument Count: 2\n", ""},
      {{"batchfile", "find", "-", "documents.#.id"}, batch, "documents.#.id: [\"d\"]\n", ""},
      {{"batchfile", "find", "-", "..#"}, "{}\n{}\n", "..#: 2\n", ""},
  };
  for (const Case& c : cases) {
    testsupport::FakeService svc;
    svc.SetDefault(Answer::Json(R"({"id": "reply-id"})"));
    Sandbox box;
    testsupport::RunOptions options = e2e::WithService(svc);
    options.input = c.input;
    auto r = box.Run(c.args, options);
    EXPECT_EQ(r.status, 0) << c.args[1];
    EXPECT_EQ(e2e::Body(r), c.out) << c.args[1];
    // Requests are joined into one string, so an unexpected extra one breaks the comparison too.
    std::string sent;
    for (const auto& req : svc.Requests()) sent += req.method + " " + req.target + " " + req.body;
    EXPECT_EQ(sent, c.request) << c.args[1];
  }
}

// A replacement rewrites its file; standard input is none. A file named "-" is left alone.
TEST(StandardInput, ReplaceRefusesStandardInput) {
  Sandbox box;
  // The file holds b-1 and standard input b-2, so the two sources can be told apart.
  Sandbox::WriteFile(box.work_dir() / "-", "{\"id\": \"b-1\"}");
  auto r = box.Run({"batchfile", "find", "-", "id", "--replace", "x"}, {.input = "{\"id\": \"b-2\"}"});
  const std::string error =
      "--replace rewrites a file in place and cannot take standard input (\"-\"); write ./- for a file named -";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::Body(r), error + "\n");
  EXPECT_EQ(r.err, "Error: " + error + "\n");
  EXPECT_EQ(Sandbox::ReadFile(box.work_dir() / "-"), "{\"id\": \"b-1\"}");

  r = box.Run({"batchfile", "find", "./-", "id", "--replace", "x"});
  EXPECT_EQ(e2e::Body(r), "id: b-1\nreplaced: b-1\nwith: x\n");
  EXPECT_EQ(Sandbox::ReadFile(box.work_dir() / "-"), "{\"id\": \"x\"}");
}

}  // namespace
