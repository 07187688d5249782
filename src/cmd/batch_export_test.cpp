// batch export run in-process against the in-memory indexing service: the completion filter in
// the request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/in_process.h"

namespace {

const std::string kBatch = "/indexing/document-groups/g-1/batches/b-1";

class BatchExport : public testsupport::CommandTest {
 protected:
  // Hides the fixture's own Run to fix the document group at g-1, the group that stands in kBatch;
  // with another group the path check would fail.
  testsupport::RunResult Run(const std::vector<std::string>& args) {
    return CommandTest::Run(args, {{"TERRAVANE_DOCUMENT_GROUP_ID", "g-1"}});
  }
};

// A filter flag counts when given, whatever its value; --complete wins over --incomplete.
TEST_F(BatchExport, FlagsGivenChooseTheCompletionFilter) {
  struct Case {
    std::vector<std::string> flags;
    std::string query;
  };
  // Stands in each expected query; without a flag it is the whole query, so no empty filter is
  // sent.
  const std::string all = "include-documents=1";
  const std::string complete = all + "&filter[completedFilter]=complete";
  const std::string incomplete = all + "&filter[completedFilter]=incomplete";
  const std::vector<Case> cases = {
      {{}, all},
      {{"--complete"}, complete},
      {{"--incomplete"}, incomplete},
      {{"--incomplete", "--complete"}, complete},
      {{"--complete=false"}, complete},
      {{"--incomplete=false"}, incomplete},
  };
  for (const Case& c : cases) {
    // The service outlives the loop's passes, so without this the second case would count two
    // requests.
    svc.ClearRequests();
    std::vector<std::string> args = {"batch", "export", "b-1"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    // With no file argument the export goes to the screen. The result is dropped, as just the
    // request is under test.
    Run(args);
    auto requests = svc.Requests();
    // Stops here on a wrong count, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, kBatch);
    EXPECT_EQ(requests[0].query, c.query) << testing::PrintToString(c.flags);
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer tok");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  }
}

}  // namespace
