/*
 * Runs AutoCompleteListDocument over a table of response bodies. Each expected list is written
 * compactly, then wrapped and passed through json::Indent, so the cases do not depend on the
 * indented layout.
 */
#include "tvapi/autocompletes.h"

#include <gtest/gtest.h>

#include <string>

#include "json/indent.h"

namespace tvapi {
namespace {

struct ListCase {
  std::string body;
  std::string list;  // the member's value, compact
};

TEST(AutoCompleteListDocument, KeepsNonEmptyObjectsOfAValidArrayOnly) {
  // In the first case the keys come out sorted and the nested {} survives, because only top-level
  // elements are filtered.
  const ListCase cases[] = {
      {R"([ "a", {}, {"b":1,"a":[{}]}, 3, {"c":null}, [], {"d":"{}"} ])", R"([{"a":[{}],"b":1},{"c":null},{"d":"{}"}])"},
      {R"([{},{},"x"])", "[]"},
      {" [ ] \n", "[]"},
      {R"([{"v":1e999,"id":2}])", R"([{"id":2,"v":1e999}])"},
      // Not a valid JSON array as a whole.
      {R"({"id":1})", "null"},
      {R"([{"id":01}])", "null"},
      {R"([{"id":1},{"id":2,}])", "null"},
      {R"([{"id":1}] x)", "null"},
      {R"([{"id":1})", "null"},
      {R"("[{\"id\":1}]")", "null"},
      {"", "null"},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(AutoCompleteListDocument(c.body), json::Indent("{\"autocompletes\":" + c.list + "}")) << c.body;
  }
}

}  // namespace
}  // namespace tvapi
