/*
 * Checks SearchQuery by running a table of queries against one fixed document, then checks refused
 * input and the result limit. Each row of the table pairs a query with the answer expected for a
 * document tagged "deeds" and "2019".
 */
#include "search.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

// The expected answers in the table rest on these values, so a change here can turn cases around.
const char kContent[] = R"({
  "instrumentNumber": "2019-004512", "instrumentType": "WARRANTY DEED",
  "book": "1187", "page": "243", "bookType": "OPR", "recordingDate": "2019-04-12",
  "fileNumber": "GF2019-0312", "caseNumber": "",
  "grantors": [{"name": "SMITH, JOHN"}, {"name": "SMITH, MARY"}],
  "grantees": [{"name": "GARCIA, LINDA"}],
  "addresses": [{"address1": "1204 OAK ST", "city": "ROUND ROCK", "state": "TX", "zip_code": "78664"}],
  "additions": [{"addition": "OAK HILLS", "lot": "12", "block": "C"}]
})";

// `name` becomes the end of the test's name through the lambda that closes the table, so
// googletest needs it to be unique and made of letters, digits and underscores.
struct Case {
  const char* name;
  const char* query;
  bool matches;
};

class SearchMatch : public testing::TestWithParam<Case> {};

TEST_P(SearchMatch, AgainstOneDocument) {
  SearchQuery query;
  std::string error;
  // ASSERT ends the test here, because a match against a query that was not read would prove
  // nothing.
  ASSERT_TRUE(query.Parse(GetParam().query, &error)) << error;
  EXPECT_EQ(query.Matches(kContent, {"deeds", "2019"}), GetParam().matches);
}

// Several cases differ in one detail to mark a boundary. A range from 2019-04-12 to the same day
// matches, which shows that both bounds are inclusive, while a dateTo one day earlier fails.
// EmptyTypeIgnored passes because Parse() drops empty texts; the document's type is not empty.
// CriteriaAreAllOf joins a subdivision that matches with a grantor that does not.
INSTANTIATE_TEST_SUITE_P(
    Criteria, SearchMatch,
    testing::Values(
        Case{"NoCriteria", R"({"queryParams":{"excludeRelatedDocuments":1}})", true},
        Case{"AllTags", R"({"queryParams":{"tags":["deeds","2019"]}})", true},
        Case{"OneTagMissing", R"({"queryParams":{"tags":["deeds","liens"]}})", false},
        Case{"TagCaseCounts", R"({"queryParams":{"tags":["DEEDS"]}})", false},
        Case{"GrantorSubstringAnyCase", R"({"queryParams":{"parties":[{"grantorName":"smith"}]}})", true},
        Case{"GranteeIsNotGrantor", R"({"queryParams":{"parties":[{"grantorName":"GARCIA"}]}})", false},
        Case{"BothPartiesInOneElement",
             R"({"queryParams":{"parties":[{"grantorName":"MARY","granteeName":"LINDA"}]}})", true},
        Case{"AnyPartyElement",
             R"({"queryParams":{"parties":[{"grantorName":"NOBODY"},{"granteeName":"garcia"}]}})", true},
        Case{"InstrumentExact", R"({"queryParams":{"recordingInfos":[{"instrumentNumber":"2019-004512"}]}})", true},
        Case{"InstrumentPrefixIsNotExact", R"({"queryParams":{"recordingInfos":[{"instrumentNumber":"2019-0045"}]}})", false},
        Case{"EmptyTypeIgnored",
             R"({"queryParams":{"recordingInfos":[{"instrumentNumber":"2019-004512","instrumentType":""}]}})", true},
        Case{"BookAndPage", R"({"queryParams":{"recordingInfos":[{"book":"1187","page":"243"}]}})", true},
        Case{"WrongPage", R"({"queryParams":{"recordingInfos":[{"book":"1187","page":"244"}]}})", false},
        Case{"DateInRange", R"({"queryParams":{"recordingInfos":[{"dateFrom":"2019-04-01","dateTo":"04/30/2019"}]}})", true},
        Case{"DateRangeInclusive", R"({"queryParams":{"recordingInfos":[{"dateFrom":"2019-04-12","dateTo":"2019-04-12"}]}})", true},
        Case{"DateAfterRange", R"({"queryParams":{"recordingInfos":[{"dateTo":"2019-04-11"}]}})", false},
        Case{"AddressCityAndZip", R"({"queryParams":{"addresses":[{"city":"round","zip_code":"78664"}]}})", true},
        Case{"AddressOtherCity", R"({"queryParams":{"addresses":[{"city":"AUSTIN"}]}})", false},
        Case{"Addition", R"({"queryParams":{"subdivisions":[{"addition":"oak hill"}]}})", true},
        Case{"CriteriaAreAllOf",
             R"({"queryParams":{"subdivisions":[{"addition":"OAK HILLS"}],"parties":[{"grantorName":"JONES"}]}})", false}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(SearchQuery, RejectsWhatIsNotAQueryDocument) {
  // The inputs fail at different checks: text that is no JSON object, an object without
  // queryParams, and a queryParams that is an array.
  for (const char* text : {"", "[]", "not json", R"({"tags":["a"]})", R"({"queryParams":[]})"}) {
    SearchQuery query;
    std::string error;
    EXPECT_FALSE(query.Parse(text, &error)) << text;
    // The reason matters to callers: CreateSearch() sends it as the message of its 400 reply.
    EXPECT_FALSE(error.empty());
  }
}

TEST(SearchQuery, CustomLimitIsReadFromItsText) {
  SearchQuery query;
  std::string error;
  // The limit is a JSON string here, so this also holds Int() to reading a number out of text.
  ASSERT_TRUE(query.Parse(R"({"queryParams":{},"customLimit":"25"})", &error));
  EXPECT_EQ(query.limit(), 25);
  // The second parse replaces the limit of 25, and Parse() raises -3 to 0.
  ASSERT_TRUE(query.Parse(R"({"queryParams":{},"customLimit":"-3"})", &error));
  EXPECT_EQ(query.limit(), 0);
}

}  // namespace
}  // namespace sandbox
