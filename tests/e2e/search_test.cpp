// The search commands against the fake portal service over HTTP: a search that gets no answer,
// and the document ids asked for without a content type. The queries and what each branch prints
// are tested in-process (src/cmd/search_test.cpp).
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

const std::string kSearches = "/api/document-groups/g1/searches/";

class SearchTest : public e2e::ServiceTest {
 protected:
  void SetUp() override { ASSERT_TRUE(svc.ok()); }
};

TEST_F(SearchTest, UnreachableServicePrintsTheErrorThenCarriesOn) {
  auto r = box.Run({"search", "create", "--tag", "A"});
  std::string body = e2e::Body(r);
  ASSERT_EQ(std::count(body.begin(), body.end(), '\n'), 3) << body;
  EXPECT_TRUE(body.starts_with("No response from 127.0.0.1:")) << body;
  EXPECT_TRUE(body.ends_with("\nSearch ID:\n\n")) << body;
  EXPECT_EQ(r.err, "");
}

TEST_F(SearchTest, DocumentsRequestHasNoContentType) {
  Run({"search", "documents", "s/1 x"});
  auto sent = svc.Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].target, kSearches + "s%2F1%20x/document-ids/");
  EXPECT_FALSE(sent[0].HasHeader("Content-Type"));
  EXPECT_FALSE(sent[0].HasHeader("Accept"));
  EXPECT_EQ(sent[0].Header("Authorization"), "Bearer tok");
  EXPECT_EQ(sent[0].Header("User-Agent"), e2e::kUserAgent);
  EXPECT_EQ(sent[0].body, "");
}

}  // namespace
