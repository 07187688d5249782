// The info and order commands, run in-process against the in-memory indexing service.
#include <gtest/gtest.h>

#include "support/in_process.h"

namespace {

using testsupport::Answer;
using InfoOrder = testsupport::CommandTest;

// The group id g/1 must arrive as g%2F1, or its slash would split the path, and the space in an
// order id becomes %20. An empty company id still leaves its place in the path, hence the double
// slash.
TEST_F(InfoOrder, EachCommandGetsItsAddressAndPrintsTheAnswerIndented) {
  struct Case {
    std::vector<std::string> args;
    std::string company;
    std::string target;
  } cases[] = {
      {{"info", "ignored"}, "c1", "/indexing/document-groups/g%2F1"},
      {{"order", "list", "ignored"}, "c1", "/indexing/document-groups/g%2F1/companies/c1/orders"},
      {{"order", "list"}, "", "/indexing/document-groups/g%2F1/companies//orders"},
      {{"order", "info", "o 9"}, "c1", "/indexing/document-groups/g%2F1/companies/c1/orders/o%209"},
  };
  for (const auto& c : cases) {
    svc.ClearRequests();
    svc.On("GET", c.target, Answer::Json(R"({"name":"x","tags":[1,2]})"));
    auto r = Run(c.args, {{"TERRAVANE_DOCUMENT_GROUP_ID", "g/1"}, {"TERRAVANE_COMPANY_ID", c.company}});
    // The indented text ends in a newline of its own and the command adds a second.
    EXPECT_EQ(Body(r), "{\n  \"name\": \"x\",\n  \"tags\": [1, 2]\n}\n\n") << c.target;
    auto reqs = svc.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, c.target);
    EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer tok");
    EXPECT_EQ(reqs[0].body, "");
  }
}

// A dropped connection yields empty text, so only the command's own newline is printed. Without
// its one required argument, order info fails before it sends anything.
TEST_F(InfoOrder, NoAnswerPrintsAnEmptyLineAndOrderInfoNeedsAnId) {
  svc.On("GET", "/indexing/document-groups/g1", Answer::Drop());
  EXPECT_EQ(Body(Run({"info"})), "\n");

  svc.ClearRequests();
  auto r = Run({"order", "info"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(svc.Requests().empty());
}

}  // namespace
