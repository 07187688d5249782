// The landvalidations listing run in-process against the in-memory indexing service: paging,
// query and CSV.
#include <gtest/gtest.h>

#include "support/in_process.h"

namespace {

using testsupport::Answer;
using testsupport::RecordedRequest;

const std::string kPath = "/indexing/document-groups/g1/land-validations/";

// The page number a request asked for, from its raw query.
std::string PageOf(const RecordedRequest& r) {
  // In "compact=1&page=2&size=10000" the match is at 10 and the next & at 16, so the single
  // character at 15 is returned: "2".
  size_t at = r.query.find("page=");
  if (at == std::string::npos) return "";
  size_t end = r.query.find('&', at);
  return r.query.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

class LandValidations : public testsupport::CommandTest {
 protected:
  // Every page answers with the given total and two records named after the page.
  void ServePages(const std::string& total) {
    // The total brings its own comma, so an empty one still leaves valid JSON. Page 2 answers with
    // records 2a and 2b. The handler copies the string because it runs after this method has
    // returned.
    svc.On("GET", kPath, [total](const RecordedRequest& r) {
      std::string p = PageOf(r);
      return Answer::Json("{" + total + R"("data":[{"id":")" + p + R"(a","z":1,"b":2},{"id":")" + p + R"(b"}]})");
    });
  }
};

// A page holds up to 10000 records, so the number of pages is the total divided by 10000, rounded
// up: 10001 gives two and 25000 gives three. A total sent as a string counts the same. With a
// total of 0, or none, the first page is still requested, since its answer is what carries the
// total.
TEST_F(LandValidations, PagesFollowTheTotal) {
  struct Case {
    std::string total;  // the answer's total member with its comma, or nothing
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {R"("total":25000,)", {"1", "2", "3"}},
      {R"("total":"20000",)", {"1", "2"}},
      {R"("total":10000,)", {"1"}},
      {R"("total":10001,)", {"1", "2"}},
      {R"("total":0,)", {"1"}},
      {"", {"1"}},
  };
  for (const auto& c : cases) {
    svc.ClearRequests();
    ServePages(c.total);
    Run({"landvalidations", "list", "all"});
    auto reqs = svc.Requests();
    std::vector<std::string> pages;
    for (const auto& r : reqs) pages.push_back(PageOf(r));
    EXPECT_EQ(pages, c.pages) << c.total;
  }
}

TEST_F(LandValidations, ThreePagesListedInOrder) {
  ServePages(R"("total":25000,)");
  auto r = Run({"landvalidations", "list", "all"});
  std::string expected = "{\n  \"landvalidations\": [\n";
  for (std::string p : {"1", "2", "3"}) {
    // The service sends id, z, b; the listing sorts each record's members by name.
    expected += "    {\n      \"b\": 2,\n      \"id\": \"" + p + "a\",\n      \"z\": 1\n    },\n";
    // Only the very last record goes without a comma, since the pages are joined into one array.
    expected += "    {\n      \"id\": \"" + p + "b\"\n    }" + (p == "3" ? "\n" : ",\n");
  }
  expected += "  ]\n}\n\n";
  EXPECT_EQ(Body(r), expected);

  auto reqs = svc.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  for (size_t i = 0; i < reqs.size(); ++i) {
    EXPECT_EQ(reqs[i].target, kPath + "?compact=1&page=" + std::to_string(i + 1) + "&size=10000");
    EXPECT_EQ(reqs[i].Header("Authorization"), "Bearer tok");
  }
}

// Only the exact word "all" leaves the type out; "ALL" is sent as a type like any other. The
// parameters appear in alphabetical order, and in the query a space is written as + and an
// ampersand as %26.
TEST_F(LandValidations, QueryCarriesTypeAndSearchEncoded) {
  struct Case {
    std::vector<std::string> args;
    std::string query;
  };
  const Case cases[] = {
      {{"all"}, "compact=1&page=1&size=10000"},
      {{"ALL"}, "compact=1&page=1&size=10000&type=ALL"},
      {{"Plat", "Oak Hills & Co"}, "compact=1&page=1&search=Oak+Hills+%26+Co&size=10000&type=Plat"},
      {{"all", "x"}, "compact=1&page=1&search=x&size=10000"},
  };
  for (const auto& c : cases) {
    svc.ClearRequests();
    std::vector<std::string> args = {"landvalidations", "list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Run(args);
    auto reqs = svc.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].query, c.query);
  }
}

// When the first page has no data, the JSON listing shows null and the CSV listing is empty.
TEST_F(LandValidations, MissingDataListsNullAndALaterFailedPageAddsNothing) {
  svc.On("GET", kPath, Answer::Json(R"({"message":"denied"})", 403));
  EXPECT_EQ(Body(Run({"landvalidations", "list", "all"})), "{\n  \"landvalidations\": null\n}\n\n");
  EXPECT_EQ(Body(Run({"landvalidations", "list", "all", "--csv"})), "");

  // A total of 30000 calls for three pages. The 503 on page 2 adds no record, but page 3 is still
  // fetched, so ids 1 and 3 are listed.
  svc.On("GET", kPath, [](const RecordedRequest& r) {
    std::string p = PageOf(r);
    if (p == "2") return Answer::Json(R"({"message":"busy"})", 503);
    return Answer::Json(R"({"total":30000,"data":[{"id":)" + p + "}]}");
  });
  EXPECT_EQ(Body(Run({"landvalidations", "list", "all"})),
            "{\n  \"landvalidations\": [\n    {\n      \"id\": 1\n    },\n    {\n      \"id\": 3\n    }\n  ]\n}\n\n");
}

// The first page's data makes the list; later pages' records are appended to it, replacing a
// first value that is not an array. The same whether the list is printed or exported.
TEST_F(LandValidations, LaterRecordsJoinWhatTheFirstPageGave) {
  struct Case {
    std::string first;   // the first page's members after "total"
    std::string second;  // the second page's answer
    std::string list;    // what is listed
  };
  // A null, missing or string first value gives way to an array once records follow. An object
  // stays an object: an empty later page leaves it alone, and a later record joins it under the
  // key "-1". Later data that is not an array adds nothing. Malformed JSON differs by page: a bad
  // element on the first page loses that page's records, though its total still leads to page 2,
  // while a bad record on page 2 is listed as null.
  const Case cases[] = {
      {R"("data":null)", R"({"data":[{"id":2}]})",
       "{\n  \"landvalidations\": [\n    {\n      \"id\": 2\n    }\n  ]\n}\n\n"},
      {"", R"({"data":[{"id":2},{"id":3}]})",
       "{\n  \"landvalidations\": [\n    {\n      \"id\": 2\n    },\n    {\n      \"id\": 3\n    }\n  ]\n}\n\n"},
      {R"("data":{"id":1})", R"({"data":[]})",
       "{\n  \"landvalidations\": {\n    \"id\": 1\n  }\n}\n\n"},
      {R"("data":{"id":1})", R"({"data":[{"id":2}]})",
       "{\n  \"landvalidations\": {\n    \"id\": 1,\n    \"-1\": {\n      \"id\": 2\n    }\n  }\n}\n\n"},
      {R"("data":[])", R"({"data":[{"id":2}]})",
       "{\n  \"landvalidations\": [\n    {\n      \"id\": 2\n    }\n  ]\n}\n\n"},
      {R"("data":[{"id":1}])", R"({"data":{"id":2}})",
       "{\n  \"landvalidations\": [\n    {\n      \"id\": 1\n    }\n  ]\n}\n\n"},
      {R"("data":[{"id":1}])", R"({"data":[]})",
       "{\n  \"landvalidations\": [\n    {\n      \"id\": 1\n    }\n  ]\n}\n\n"},
      {R"("data":[{"id":1},tru])", R"({"data":[{"id":2},{"id":}]})",
       "{\n  \"landvalidations\": [\n    {\n      \"id\": 2\n    },\n    null\n  ]\n}\n\n"},
      {R"("data":"x")", R"({"data":[[],{}]})",
       "{\n  \"landvalidations\": [\n    [],\n    {}\n  ]\n}\n\n"},
  };
  for (const auto& c : cases) {
    svc.On("GET", kPath, [&c](const RecordedRequest& r) {
      // A total of 10001 asks for exactly one page after the first. The comma is written only when
      // members follow the total, so the empty case stays valid JSON.
      return PageOf(r) == "1" ? Answer::Json(R"({"total":10001)" + std::string(c.first.empty() ? "" : ",") + c.first + "}")
                              : Answer::Json(c.second);
    });
    EXPECT_EQ(Body(Run({"landvalidations", "list", "all"})), c.list) << c.first << " " << c.second;
    const std::string file = (box.work_dir() / "lv.json").string();
    EXPECT_EQ(Run({"landvalidations", "export", "all", file}).status, 0);
    // The list command prints one newline after the JSON that the exported file does not have, so
    // it is added before comparing.
    EXPECT_EQ(testsupport::Sandbox::ReadFile(file) + "\n", c.list) << c.first << " " << c.second;
  }
}

TEST_F(LandValidations, CsvListing) {
  // The three records cover the quoting rules. The addition column is quoted even when empty, with
  // inner quotes doubled, while the id and type name are quoted only where needed, as for the
  // comma in "a,b". A missing name leaves an empty field, and the 20-digit id keeps digits that a
  // double would round away.
  svc.On("GET", kPath, Answer::Json(R"({"total":3,"data":[
      {"id":42,"type":{"name":"Plat"},"json":{"addition":"Oak Hills"}},
      {"id":12345678901234567890,"type":{},"json":{"addition":"The \"Elms\", North"}},
      {"id":"a,b","type":{"name":"Lot"}}]})"));
  // Giving the flag is what selects CSV, whatever its value, so --csv=false lists CSV too.
  EXPECT_EQ(Body(Run({"landvalidations", "list", "all", "--csv=false"})),
            "42,Plat,\"Oak Hills\"\n"
            "12345678901234567890,,\"The \"\"Elms\"\", North\"\n"
            "\"a,b\",Lot,\"\"\n");
}

TEST_F(LandValidations, NumbersBeyondADoubleKeepTheirRecords) {
  // Neither 1e999 nor -1E+400 fits in a double. Both must be printed exactly as they were sent,
  // and the records around them must survive, on the first page and on a later one, as JSON and as
  // CSV.
  svc.On("GET", kPath, [](const RecordedRequest& r) {
    if (PageOf(r) == "1") {
      return Answer::Json(R"({"total":10001,"data":[{"id":1,"json":{"addition":"Oak","acres":1e999}},{"id":2}]})");
    }
    return Answer::Json(R"({"data":[{"type":{"name":"Plat"},"id":3,"acres":-1E+400}]})");
  });
  EXPECT_EQ(Body(Run({"landvalidations", "list", "all"})),
            "{\n  \"landvalidations\": [\n    {\n      \"id\": 1,\n      \"json\": {\n        \"acres\": 1e999,\n"
            "        \"addition\": \"Oak\"\n      }\n    },\n    {\n      \"id\": 2\n    },\n"
            "    {\n      \"acres\": -1E+400,\n      \"id\": 3,\n      \"type\": {\n        \"name\": \"Plat\"\n"
            "      }\n    }\n  ]\n}\n\n");
  EXPECT_EQ(Body(Run({"landvalidations", "list", "all", "--csv"})), "1,,\"Oak\"\n2,,\"\"\n3,Plat,\"\"\n");
}

}  // namespace
