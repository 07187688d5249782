// landvalidations against the fake indexing service: the pages on one connection and the file
// written. What the listing prints is tested in-process (src/cmd/landvalidations_test.cpp).
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::Sandbox;

const std::string kPath = "/indexing/document-groups/g1/land-validations/";

class LandValidations : public e2e::ServiceTest {};

TEST_F(LandValidations, ThreePagesOnOneConnection) {
  svc.SetDefault(Answer::Json(R"({"total":25000,"data":[{"id":1}]})"));
  EXPECT_EQ(Run({"landvalidations", "list", "all"}).status, 0);
  auto reqs = svc.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  for (size_t i = 0; i < reqs.size(); ++i) {
    EXPECT_EQ(reqs[i].target, kPath + "?compact=1&page=" + std::to_string(i + 1) + "&size=10000");
    EXPECT_EQ(reqs[i].remote_port, reqs[0].remote_port) << "one client serves every page";
  }
}

// The list is printed while the pages come: once standard output cannot take it (here a full
// device), no further page is asked for and the run fails with the write error.
TEST_F(LandValidations, NoMorePagesOnceOutputFails) {
  std::string records;
  for (int i = 0; i < 4000; ++i) records += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) + "}";
  svc.SetDefault(Answer::Json(R"({"total":50000,"data":[)" + records + "]}"));
  testsupport::RunOptions options = e2e::WithService(svc);
  const std::string command = std::string("exec ") + TVANE_BINARY + " landvalidations list all > /dev/full";
  auto r = testsupport::RunProgram("/bin/sh", {"-c", command}, box.Environment(options), box.work_dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: write standard output: no space left on device\n");
  EXPECT_EQ(svc.Requests().size(), 2u) << "the second page was on its way when the first could not be printed";
}

TEST_F(LandValidations, ExportWritesTheDocument) {
  svc.On("GET", kPath, Answer::Json(R"({"total":1,"data":[{"type":{"name":"Plat"},"id":7}]})"));
  auto r = Run({"landvalidations", "export", "Plat", "lv.json", "ignored"});
  EXPECT_EQ(e2e::Body(r), "");
  const auto file = box.work_dir() / "lv.json";
  EXPECT_EQ(Sandbox::ReadFile(file),
            "{\n  \"landvalidations\": [\n    {\n      \"id\": 7,\n      \"type\": {\n        \"name\": \"Plat\"\n"
            "      }\n    }\n  ]\n}\n");
  EXPECT_EQ(e2e::FileMode(file), 0644u);
  EXPECT_EQ(svc.Requests().back().query, "compact=1&page=1&size=10000&type=Plat") << "export sends no search";

  r = Run({"landvalidations", "export", "Plat", "no/dir/lv.json"});
  EXPECT_EQ(e2e::Body(r), "open no/dir/lv.json: no such file or directory\n");

  svc.ClearRequests();
  EXPECT_EQ(Run({"landvalidations", "export", "all"}).status, 1);
  EXPECT_EQ(Run({"landvalidations", "list"}).status, 1);
  EXPECT_TRUE(svc.Requests().empty());
}

}  // namespace
