/*
 * Checks the exact query text that BuildSearchQuery makes from a set of criteria. Each row of
 * kQueries becomes a test of its own, which compares the result with the row's compact document
 * after json::Indent, so member order, pairing by position and escaping are covered there. Because
 * both sides pass through json::Indent, the layout itself is spelled out in the last test.
 */
#include "tvapi/search.h"

#include <gtest/gtest.h>

#include "json/json.h"

namespace tvapi {
namespace {

struct QueryCase {
  // Ends the test's name, as in WritesTheDocument/LimitOnly, so it must be unique and made of
  // letters, digits or underscores.
  const char* name;
  // A std::map, so the order in which a row lists its keys has no effect;
  // EveryRecordingMemberInOrder lists them backwards to show it.
  Criteria criteria;
  const char* compact;  // the expected document before indenting
};

class BuildSearchQueryTest : public testing::TestWithParam<QueryCase> {};

TEST_P(BuildSearchQueryTest, WritesTheDocument) {
  const QueryCase& c = GetParam();
  // Compares text, not JSON values: a member in another place fails the row even when the values
  // agree.
  EXPECT_EQ(BuildSearchQuery(c.criteria), json::Indent(c.compact));
}

const QueryCase kQueries[] = {
    {"Empty", {}, R"({"queryParams":{"excludeRelatedDocuments":1}})"},
    {"LimitOnly", {{"limit", {"2000"}}}, R"({"queryParams":{"excludeRelatedDocuments":1},"customLimit":"2000"})"},
    {"LimitKeepsFirstTextAndSign",
     {{"limit", {"-5", "7"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1},"customLimit":"-5"})"},
    {"EmptyListsAndUnknownKeysAddNothing",
     {{"tag", {}}, {"city", {}}, {"addition", {}}, {"color", {"red"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1}})"},
    {"WorkedExampleParties",
     {{"tag", {"A", "B"}},
      {"grantor", {"SMITH"}},
      {"grantee", {"JONES", "DOE"}},
      {"book", {"12"}},
      {"page", {"34"}},
      {"addition", {"OAK HILLS"}},
      {"limit", {"2000"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1,"tags":["A","B"],"recordingInfos":[{"book":"12","page":"34"}],)"
     R"("parties":[{"grantorName":"SMITH","granteeName":"JONES"},{"granteeName":"DOE"}],)"
     R"("subdivisions":[{"addition":"OAK HILLS"}]},"customLimit":"2000"})"},
    {"WorkedExampleAddresses",
     {{"address", {"1 MAIN ST"}}, {"city", {"AUSTIN", "DALLAS"}}, {"zip", {"78701"}}, {"limit", {"2000"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1,"addresses":[{"address1":"1 MAIN ST","city":"AUSTIN",)"
     R"("zip_code":"78701"},{"city":"DALLAS"}]},"customLimit":"2000"})"},
    {"EmptyTextIsKept", {{"city", {""}}}, R"({"queryParams":{"excludeRelatedDocuments":1,"addresses":[{"city":""}]}})"},
    {"ThreeZipsThreeElements",
     {{"zip", {"1", "2", "3"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1,"addresses":[{"zip_code":"1"},{"zip_code":"2"},{"zip_code":"3"}]}})"},
    {"LaterKeysFillLaterElements",
     {{"state", {"TX"}}, {"address", {"A1", "A2"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1,"addresses":[{"address1":"A1","state":"TX"},{"address1":"A2"}]}})"},
    {"EveryRecordingMemberInOrder",
     {{"caseNumber", {"c"}},
      {"fileNumber", {"f"}},
      {"dateTo", {"2020-12-31"}},
      {"dateFrom", {"2020-01-01"}},
      {"bookType", {"OPR"}},
      {"page", {"p"}},
      {"book", {"b"}},
      {"instrumentType", {"DEED"}},
      {"instrumentNumber", {"n1", "n2"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1,"recordingInfos":[{"instrumentNumber":"n1",)"
     R"("instrumentType":"DEED","book":"b","page":"p","bookType":"OPR","dateFrom":"2020-01-01",)"
     R"("dateTo":"2020-12-31","fileNumber":"f","caseNumber":"c"},{"instrumentNumber":"n2"}]}})"},
    {"ArraysInTheirOrder",
     {{"addition", {"X"}}, {"grantee", {"G"}}, {"book", {"1"}}, {"zip", {"Z"}}, {"tag", {"T"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1,"tags":["T"],"addresses":[{"zip_code":"Z"}],)"
     R"("recordingInfos":[{"book":"1"}],"parties":[{"granteeName":"G"}],"subdivisions":[{"addition":"X"}]}})"},
    {"TwoAdditionsTwoElements",
     {{"addition", {"OAK", "ELM"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1,"subdivisions":[{"addition":"OAK"},{"addition":"ELM"}]}})"},
    {"CommaStaysInOneValue",
     {{"grantor", {"SMITH, JOHN"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1,"parties":[{"grantorName":"SMITH, JOHN"}]}})"},
    {"QuoteAndBackslashEscaped",
     {{"grantee", {R"(A "B" \C)"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1,"parties":[{"granteeName":"A \"B\" \\C"}]}})"},
    {"TagsTakeTheStandardEncodingOtherTextsStayPlain",
     {{"tag", {"A&B", "<x>"}}, {"city", {"A&B"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1,"tags":["A\u0026B","\u003cx\u003e"],"addresses":[{"city":"A&B"}]}})"},
    {"NonAsciiTextIsEncoded",
     {{"addition", {"PEÑA & <SONS>"}}},
     R"({"queryParams":{"excludeRelatedDocuments":1,"subdivisions":[{"addition":"PEÑA \u0026 \u003cSONS\u003e"}]}})"},
};

// Without the lambda the tests would be named by index, and a failure would not tell its row by
// name.
INSTANTIATE_TEST_SUITE_P(Criteria, BuildSearchQueryTest, testing::ValuesIn(kQueries),
                         [](const auto& info) { return std::string(info.param.name); });

// A list of plain strings stays on one line while an array of objects is spread out, and the text
// ends in a line break.
TEST(BuildSearchQuery, IndentedLayout) {
  EXPECT_EQ(BuildSearchQuery({{"tag", {"A"}}, {"book", {"12"}}, {"limit", {"2000"}}}),
            "{\n"
            "  \"queryParams\": {\n"
            "    \"excludeRelatedDocuments\": 1,\n"
            "    \"tags\": [\"A\"],\n"
            "    \"recordingInfos\": [\n"
            "      {\n"
            "        \"book\": \"12\"\n"
            "      }\n"
            "    ]\n"
            "  },\n"
            "  \"customLimit\": \"2000\"\n"
            "}\n");
}

}  // namespace
}  // namespace tvapi
