// The autocompletes commands against the fake indexing service: export files and the import's
// progress report. The listing, add and delete are tested in-process
// (src/cmd/autocompletes_test.cpp).
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::Sandbox;

// The path of a single entry is this plus a slash and its id.
const std::string kList = "/indexing/document-groups/g1/auto-completes";

class Autocompletes : public e2e::ServiceTest {};

TEST_F(Autocompletes, ImportReportsDotsThenTheRefusedEntry) {
  // The first three entries have an id and become PATCH requests; the last has none and becomes a
  // POST. The third id is above the largest signed 64-bit integer and not exact as a double, so
  // the import has to carry its digits as written.
  Sandbox::WriteFile(box.work_dir() / "in.json", R"({"autocompletes":[
    {"id":1,"type":"city","value":"A"},
    {"id":"x2","type":"other","value":"B & C"},
    {"id":12345678901234567890,"value":"C"},
    {"type":"city","value":"Elm"}]})");
  svc.On("PATCH", kList + "/1", Answer::Json(R"({"id":1})"));
  svc.On("PATCH", kList + "/x2", Answer::Json(R"({"id":"x2"})"));
  svc.On("PATCH", kList + "/12345678901234567890", Answer::Json(R"({"id":12345678901234567890})"));
  svc.On("POST", kList, Answer::Json(R"({"error":"duplicate"})", 409));

  auto r = Run({"autocompletes", "import", "in.json"});
  // Three accepted entries give three dots. The refused one then ends that line and prints its id,
  // or <new record> when it has none, its type and value, and the service's reply indented.
  EXPECT_EQ(e2e::Body(r),
            "Importing autocompletes: 4 entries\n"
            "...\n"
            "Id: <new record>\n"
            "city: Elm\n"
            "{\n  \"error\": \"duplicate\"\n}\n\n"
            "Complete\n");
  auto reqs = svc.Requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].method, "PATCH");
  EXPECT_EQ(reqs[0].body, R"({"value":"A"})");
  EXPECT_EQ(reqs[1].body, R"({"value":"B & C"})") << "the type of an update is never sent";
  EXPECT_EQ(reqs[2].target, kList + "/12345678901234567890");
  EXPECT_EQ(reqs[3].method, "POST");
  EXPECT_EQ(reqs[3].body, R"({"type":"city","value":"Elm"})");
}

// A null id differs from no id: the first entry is still sent as a PATCH, with an empty id that
// leaves the path ending in a slash, and only the second is a POST. A refusal does not stop the
// import.
TEST_F(Autocompletes, ImportRefusedFirstEntryAndNullId) {
  Sandbox::WriteFile(box.work_dir() / "in.json",
                     R"({"autocompletes":[{"id":null,"type":"t","value":"v"},{"type":"t","value":"w"}]})");
  svc.On("PATCH", kList + "/", Answer::Json(R"({"message":"not found"})", 404));
  svc.On("POST", kList, Answer::Json(R"({"id":9})"));

  auto r = Run({"autocompletes", "import", "in.json"});
  // The line break comes before the refusal even with no dots printed yet, and the later dot
  // shares its line with Complete.
  EXPECT_EQ(e2e::Body(r),
            "Importing autocompletes: 2 entries\n"
            "\n"
            "Id: \n"
            "t: v\n"
            "{\n  \"message\": \"not found\"\n}\n\n"
            ".Complete\n");
  auto reqs = svc.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, kList + "/");
}

TEST_F(Autocompletes, ImportWithoutEntries) {
  struct Case {
    std::string file;  // empty: no such file
    std::string out;
  };
  // The count is blank when no array could be read and 0 when the array is empty; either way the
  // import runs to its end.
  const Case cases[] = {
      {"", "open in.json: no such file or directory\nImporting autocompletes:  entries\nComplete\n"},
      {"not json", "Importing autocompletes:  entries\nComplete\n"},
      {R"({"autocompletes":null})", "Importing autocompletes:  entries\nComplete\n"},
      {R"({"autocompletes":[]})", "Importing autocompletes: 0 entries\nComplete\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(box.work_dir() / "in.json");
    if (!c.file.empty()) Sandbox::WriteFile(box.work_dir() / "in.json", c.file);
    EXPECT_EQ(e2e::Body(Run({"autocompletes", "import", "in.json"})), c.out);
  }
  // Covers all the rows together, as the recorded requests are not cleared between them.
  EXPECT_TRUE(svc.Requests().empty());
}

TEST_F(Autocompletes, ExportWritesTheListDocumentThatImportReadsBack) {
  svc.On("GET", kList + "?type=city",
         Answer::Json(R"([{"value":"Oak","type":"city","id":12345678901234567890,"extra":{"b":1,"a":2}}])"));
  svc.On("PATCH", kList + "/12345678901234567890", Answer::Json(R"({"id":12345678901234567890})"));

  auto r = Run({"autocompletes", "export", "city", "out.json"});
  EXPECT_EQ(e2e::Body(r), "");
  const auto file = box.work_dir() / "out.json";
  // The reply's bare array is put under "autocompletes", where the import looks for it. Members
  // come out in alphabetical order, in the nested object too, and the long id keeps its digits.
  EXPECT_EQ(Sandbox::ReadFile(file),
            "{\n  \"autocompletes\": [\n    {\n      \"extra\": {\n        \"a\": 2,\n        \"b\": 1\n      },\n"
            "      \"id\": 12345678901234567890,\n      \"type\": \"city\",\n      \"value\": \"Oak\"\n    }\n  ]\n}\n");
  EXPECT_EQ(e2e::FileMode(file), 0644u);

  r = Run({"autocompletes", "import", "out.json"});
  EXPECT_EQ(e2e::Body(r), "Importing autocompletes: 1 entries\n.Complete\n");
  EXPECT_EQ(svc.Requests().back().body, R"({"value":"Oak"})");

  r = Run({"autocompletes", "export", "city", "no/such/dir.json"});
  EXPECT_EQ(e2e::Body(r), "open no/such/dir.json: no such file or directory\n");

  // Drops the earlier requests, so the check below covers only the run without a file name, which
  // must fail before it contacts the service.
  svc.ClearRequests();
  r = Run({"autocompletes", "export", "city"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(svc.Requests().empty());
}

}  // namespace
