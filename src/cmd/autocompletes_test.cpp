// The autocompletes commands run in-process against the in-memory indexing service: the
// listing's query, the list as JSON and CSV, add and delete.
#include <gtest/gtest.h>

#include "support/in_process.h"

namespace {

using testsupport::Answer;

// Serves both as the route to answer and as the expected target; delete appends the escaped id to
// it.
const std::string kList = "/indexing/document-groups/g1/auto-completes";

using Autocompletes = testsupport::CommandTest;

struct QueryCase {
  std::vector<std::string> args;
  std::string target;
};

// Only the exact lower-case word "all" drops the type parameter: "ALL" is sent as an ordinary
// type. An empty search is left out as if it had not been given. In the query a space becomes `+`
// and `&` becomes `%26`, so a value cannot split into two parameters.
TEST_F(Autocompletes, ListQueryOmitsAllAndEmptySearchAndEncodesValues) {
  const QueryCase cases[] = {
      {{"all"}, kList},
      {{"ALL"}, kList + "?type=ALL"},
      {{"city", "Oak"}, kList + "?type=city&search=Oak"},
      {{"all", "Oak"}, kList + "?search=Oak"},
      {{"city", ""}, kList + "?type=city"},
      {{"my city", "Oak & Elm"}, kList + "?type=my+city&search=Oak+%26+Elm"},
  };
  for (const auto& c : cases) {
    // The service keeps requests across runs, so they are cleared to let each case expect exactly
    // one.
    svc.ClearRequests();
    std::vector<std::string> args = {"autocompletes", "list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Run(args);
    auto reqs = svc.Requests();
    ASSERT_EQ(reqs.size(), 1u) << c.target;
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, c.target);
    EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer tok");
    EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[0].body, "");
  }
}

TEST_F(Autocompletes, ListKeepsNonEmptyObjectsWithSortedMembers) {
  svc.On("GET", kList, Answer::Json(R"([{"value":"Oak <Grove>","id":1,"type":"city"},{},"text",[1,2]])"));
  auto r = Run({"autocompletes", "list", "all"});
  EXPECT_EQ(Body(r),
            "{\n  \"autocompletes\": [\n    {\n      \"id\": 1,\n      \"type\": \"city\",\n"
            "      \"value\": \"Oak \\u003cGrove\\u003e\"\n    }\n  ]\n}\n\n");
}

struct ListCase {
  Answer answer;
  std::string json;
  std::string csv;
};

// Failed requests and malformed answers must print null, while a valid empty array prints `[]`;
// CSV prints nothing for either. In CSV rows the value is always quoted, id and type only when
// they need it (`"x,y"`), inner quotes are doubled, and a missing type leaves an empty field, as
// in `a,,`. The 20-digit id is beyond the signed 64-bit range and must keep every digit.
TEST_F(Autocompletes, ListJsonAndCsvForEachAnswer) {
  const ListCase cases[] = {
      {Answer::Json(R"({"error":"forbidden"})", 403), "{\n  \"autocompletes\": null\n}\n\n", ""},
      {Answer::Json("", 500), "{\n  \"autocompletes\": null\n}\n\n", ""},
      {Answer::Drop(), "{\n  \"autocompletes\": null\n}\n\n", ""},
      {Answer::Json("[]"), "{\n  \"autocompletes\": []\n}\n\n", ""},
      // An answer that is not valid JSON as a whole is no list: null, never a list of nulls.
      {Answer::Json(R"([{"id":01}])"), "{\n  \"autocompletes\": null\n}\n\n", ""},
      {Answer::Json(R"([{"id":1,"type":"t","value":"v"},{"id":2,"value":"w\q"}])"),
       "{\n  \"autocompletes\": null\n}\n\n", ""},
      {Answer::Json(R"([{"id":1,"type":"t","value":"v"}] [])"), "{\n  \"autocompletes\": null\n}\n\n", ""},
      {Answer::Json(R"([{"id":1,"type":"t","value":"v"},)"), "{\n  \"autocompletes\": null\n}\n\n", ""},
      // A number beyond the range of a double stays as written and the record stays whole.
      {Answer::Json(R"([{"value":"Oak","area":1e999,"type":"city","id":7},{},"x"] )"),
       "{\n  \"autocompletes\": [\n    {\n      \"area\": 1e999,\n      \"id\": 7,\n      \"type\": \"city\",\n"
       "      \"value\": \"Oak\"\n    }\n  ]\n}\n\n",
       "7,city,\"Oak\"\n"},
      {Answer::Json(R"([{"id":17,"type":"city","value":"Oak Grove"},{"id":"a","value":"say \"hi\""},)"
                    R"({"id":12345678901234567890,"type":"x,y","value":"v"}])"),
       "{\n  \"autocompletes\": [\n    {\n      \"id\": 17,\n      \"type\": \"city\",\n"
       "      \"value\": \"Oak Grove\"\n    },\n    {\n      \"id\": \"a\",\n      \"value\": \"say \\\"hi\\\"\"\n"
       "    },\n    {\n      \"id\": 12345678901234567890,\n      \"type\": \"x,y\",\n      \"value\": \"v\"\n"
       "    }\n  ]\n}\n\n",
       "17,city,\"Oak Grove\"\na,,\"say \"\"hi\"\"\"\n12345678901234567890,\"x,y\",\"v\"\n"},
  };
  for (const auto& c : cases) {
    // Each case sets its answer on the same route, so the latest one must win, and it must serve
    // all three runs below.
    svc.On("GET", kList, c.answer);
    EXPECT_EQ(Body(Run({"autocompletes", "list", "all"})), c.json);
    EXPECT_EQ(Body(Run({"autocompletes", "list", "all", "--csv"})), c.csv);
    EXPECT_EQ(Body(Run({"autocompletes", "list", "all", "--csv=false"})), c.csv) << "given counts, not value";
  }
}

TEST_F(Autocompletes, AddAndDeleteSendTheirRequestsAndPrintTheAnswer) {
  svc.On("POST", kList, Answer::Json(R"({"id":5,"type":"city","value":"Oak \"G\""})", 201));
  // The id is escaped as a path segment: `/` becomes `%2F` and a space `%20`, unlike the `+` used
  // in the list query. Left raw, the slash would add a path level.
  svc.On("DELETE", kList + "/a%2Fb%20c", Answer::Json(R"({"deleted":true})"));

  // Words beyond the required two are accepted but must not reach the request body, which is
  // checked below.
  auto r = Run({"autocompletes", "add", "city", "Oak \"G\"", "ignored"});
  EXPECT_EQ(Body(r), "{\n  \"id\": 5,\n  \"type\": \"city\",\n  \"value\": \"Oak \\\"G\\\"\"\n}\n\n");
  r = Run({"autocompletes", "delete", "a/b c"});
  EXPECT_EQ(Body(r), "{\n  \"deleted\": true\n}\n\n");

  auto reqs = svc.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, kList);
  EXPECT_EQ(reqs[0].body, R"({"type":"city","value":"Oak \"G\""})");
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[1].method, "DELETE");
  EXPECT_EQ(reqs[1].target, kList + "/a%2Fb%20c");
  EXPECT_EQ(reqs[1].body, "");

  // One argument short of the minimum in both runs: add needs a type and a value, delete needs an
  // id. The total of two requests below therefore still comes from the successful runs.
  r = Run({"autocompletes", "add", "city"});
  EXPECT_EQ(r.status, 1);
  r = Run({"autocompletes", "delete"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(svc.Requests().size(), 2u) << "too few arguments send nothing";
}

}  // namespace
