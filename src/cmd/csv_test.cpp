/*
 * Checks the CSV output at two levels: single lines from a table of field values, and whole
 * listings read from JSON documents, including ones without a usable list.
 */
#include "cmd/csv.h"

#include <gtest/gtest.h>

namespace cmd {
namespace {

struct LineCase {
  const char* first;
  const char* second;
  const char* third;
  const char* line;
};

class CsvLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CsvLineTest, QuotesOnlyWhatNeedsIt) {
  std::string out;
  AppendCsvLine(GetParam().first, GetParam().second, GetParam().third, &out);
  EXPECT_EQ(out, GetParam().line);
}

// The same kind of value differs by position: "city" stays bare as the second field, while even an
// empty third field is printed as "".
INSTANTIATE_TEST_SUITE_P(Fields, CsvLineTest,
                         testing::Values(LineCase{"17", "city", "Oak Grove", "17,city,\"Oak Grove\"\n"},
                                         LineCase{"", "", "", ",,\"\"\n"},
                                         LineCase{"1", "a", "say \"hi\"", "1,a,\"say \"\"hi\"\"\"\n"},
                                         LineCase{"1,2", "x\"y", "v", "\"1,2\",\"x\"\"y\",\"v\"\n"},
                                         LineCase{"a\rb", "c\nd", "e\nf", "\"a\rb\",\"c\nd\",\"e\nf\"\n"}));

TEST(CsvListing, ReadsEachElementByPath) {
  const char* doc = R"({"landvalidations":[{"id":42,"type":{"name":"Plat"},"json":{"addition":"Oak Hills"}},
                       {"id":"7"},"text"]})";
  // The number 42 and the string "7" both print bare. Missing members give empty fields, and the
  // element "text", not an object, still gets its line.
  EXPECT_EQ(CsvListing(doc, "landvalidations", {"id", "type.name", "json.addition"}),
            "42,Plat,\"Oak Hills\"\n7,,\"\"\n,,\"\"\n");
}

TEST(CsvListing, NothingForNullOrMissingList) {
  EXPECT_EQ(CsvListing(R"({"autocompletes":null})", "autocompletes", {"id", "type", "value"}), "");
  EXPECT_EQ(CsvListing("", "autocompletes", {"id", "type", "value"}), "");
}

}  // namespace
}  // namespace cmd
