// The info and order commands against the fake indexing service.
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RunOptions;

// Runs the info and order commands against a fake service and checks the one request each sends
// and the text it prints. A Case pairs a command line and a configured company with the request
// target they must produce; the group g/1 must stay one path segment, g%2F1, and an empty company
// leaves an empty segment.
struct Case {
  std::vector<std::string> args;
  std::string company;
  std::string target;
};

TEST(InfoOrder, EachCommandGetsItsAddressAndPrintsTheAnswerIndented) {
  const Case cases[] = {
      {{"info", "ignored"}, "c1", "/indexing/document-groups/g%2F1"},
      {{"order", "list", "ignored"}, "c1", "/indexing/document-groups/g%2F1/companies/c1/orders"},
      {{"order", "list"}, "", "/indexing/document-groups/g%2F1/companies//orders"},
      {{"order", "info", "o 9"}, "c1", "/indexing/document-groups/g%2F1/companies/c1/orders/o%209"},
  };
  for (const auto& c : cases) {
    // A new service for each case, so the count of one request below covers this run alone.
    FakeService svc;
    svc.On("GET", c.target, Answer::Json(R"({"name":"x","tags":[1,2]})"));
    auto r = testsupport::RunTvane(c.args, RunOptions{.env = {{"TERRAVANE_API_TOKEN", "tok"},
                                                              {"TERRAVANE_DOCUMENT_GROUP_ID", "g/1"},
                                                              {"TERRAVANE_COMPANY_ID", c.company}},
                                                      .service = &svc});
    EXPECT_EQ(e2e::Body(r), "{\n  \"name\": \"x\",\n  \"tags\": [1, 2]\n}\n\n") << c.target;
    auto reqs = svc.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, c.target);
    EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer tok");
    EXPECT_EQ(reqs[0].body, "");
  }
}

TEST(InfoOrder, NoAnswerPrintsAnEmptyLineAndOrderInfoNeedsAnId) {
  FakeService svc;
  svc.On("GET", "/indexing/document-groups/g1", Answer::Drop());
  RunOptions options{.env = {{"TERRAVANE_DOCUMENT_GROUP_ID", "g1"}}, .service = &svc};
  EXPECT_EQ(e2e::Body(testsupport::RunTvane({"info"}, options)), "\n");

  // Forgets the request of the info run, so that the check for no requests covers only order info,
  // which must fail with status 1 before it contacts the service.
  svc.ClearRequests();
  auto r = testsupport::RunTvane({"order", "info"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(svc.Requests().empty());
}

}  // namespace
