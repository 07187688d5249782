#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/path.h"

namespace json {
namespace {

const char* const kText = R"(x {"id": "b1", "documents": [
  {"id": "bd-1", "book": 12, "parties": [{"name": "A"}, {"name": "B"}]},
  {"id": "c-2", "book": 7, "parties": []},
  {"id": "bd-3", "parties": [{"name": "C"}]}
]})";

struct Case {
  const char* path;
  bool ok;
  std::vector<std::string> values;  // each with its offset in the text: "<offset>:<raw>"
};

// Every value is reported where it stands in the text, so that a caller can rewrite it in place;
// values the path computed rather than found are refused.
TEST(SourceValues, LocatesEveryMatchedValueInTheText) {
  const std::string text = kText;
  auto at = [&](const std::string& raw, const std::string& after = "") {
    return std::to_string(text.find(raw, text.find(after))) + ":" + raw;
  };
  const std::vector<Case> cases = {
      {"id", true, {at("\"b1\"")}},
      {"documents.1.book", true, {at("7")}},
      {"documents.#.id", true, {at("\"bd-1\""), at("\"c-2\""), at("\"bd-3\"")}},
      {"documents.#.book", true, {at("12", "bd-1"), at("7", "\"c-2\"")}},
      {R"(documents.#(id%"bd*")#.parties.#.name)", true, {at("\"A\""), at("\"B\""), at("\"C\"")}},
      {R"(documents.#(id%"bd*"))", true, {at("{\"id\": \"bd-1\", \"book\": 12, \"parties\": [{\"name\": \"A\"}, {\"name\": \"B\"}]}")}},
      {R"(documents.#(id=="none")#)", true, {}},
      {"documents.#", false, {}},
      {"documents.#.parties.#", false, {}},
      {"documents.#.id|0", false, {}},
      {"documents.@reverse", false, {}},
      {"[id,documents.0.id]", false, {}},
      {"missing", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> found{"stale"};
    EXPECT_EQ(SourceValues(text, c.path, &found), c.ok) << c.path;
    std::vector<std::string> got;
    for (std::string_view v : found) got.push_back(std::to_string(v.data() - text.data()) + ":" + std::string(v));
    if (c.ok) {
      EXPECT_EQ(got, c.values) << c.path;
    }
  }
}

}  // namespace
}  // namespace json
