#include "json/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/match.h"

namespace json {
namespace {

// The six suites below share this text, so a changed entry can alter expectations in several of
// them. The raw literal passes backslashes on to the parser. The third document has no "page" and
// a null "recorded", which lets the queries tell an absent member from a null one. "dup" comes
// twice with different kinds of value, so that a path can show which of the two it took.
const char* const kBatch = R"({
  "id": "b1",
  "name": "Oak \"Hills\"",
  "count": 12,
  "ratio": 1.50,
  "big": 12345678901234567890,
  "tiny": 1e-7,
  "flag": true,
  "none": null,
  "empty": "",
  "a.b": "dotted",
  "a\u0062c": "escaped name",
  "#": "hash member",
  "tags": ["deed", "lien", "Ünïcode"],
  "documents": [
    {"id": "bd6261f1-1", "book": 12, "page": "34", "parties": [{"name": "SMITH"}, {"name": "JONES"}], "recorded": true},
    {"id": "bd6261f1-2", "book": 7, "page": "1", "parties": [], "recorded": false},
    {"id": "c0ffee", "book": 30, "parties": [{"name": "DOE"}], "recorded": null}
  ],
  "dup": 1,
  "dup": {"x": 2}
})";

struct PathCase {
  std::string path;
  // Needed beside the text because null, an empty string and a missing value all read as "":
  // "none" and "empty" expect true here, "missing" expects false.
  bool exists;
  // Compared with String(), so a string stands without its quotes, while arrays and objects stand
  // as JSON.
  std::string text;  // the text form
};

class PathTest : public testing::TestWithParam<PathCase> {};

// Both checks are EXPECT, so a failing row reports existence and text together, along with its
// path.
TEST_P(PathTest, OnBatchFile) {
  const PathCase& c = GetParam();
  Result r = Get(kBatch, c.path);
  EXPECT_EQ(r.Exists(), c.exists) << c.path;
  EXPECT_EQ(r.String(), c.text) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Members, PathTest,
    testing::Values(PathCase{"id", true, "b1"}, PathCase{"name", true, "Oak \"Hills\""},
                    PathCase{"count", true, "12"}, PathCase{"ratio", true, "1.5"},
                    PathCase{"big", true, "12345678901234567890"}, PathCase{"tiny", true, "0.0000001"},
                    PathCase{"flag", true, "true"}, PathCase{"none", true, ""}, PathCase{"empty", true, ""},
                    PathCase{"missing", false, ""}, PathCase{"ID", false, ""},
                    PathCase{"a\\.b", true, "dotted"}, PathCase{"a.b", false, ""},
                    PathCase{"abc", true, "escaped name"}, PathCase{"#", true, "hash member"},
                    PathCase{"id.x", false, ""}, PathCase{"documents.1.page", true, "1"},
                    PathCase{"tags.1", true, "lien"}, PathCase{"tags.01", true, "lien"},
                    PathCase{"tags.3", false, ""}, PathCase{"tags.x", false, ""}, PathCase{"tags.-1", false, ""},
                    // The first duplicate through which the rest of the path goes on is taken.
                    PathCase{"dup", true, "1"}, PathCase{"dup.x", true, "2"}));

// A wildcard tries further members when the rest of the path fails: in *.x the first "dup" is the
// number 1 and has no x, so the second one gives 2. The escaped star in na\*e is a literal
// character, so "name" does not match.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PathTest,
    testing::Values(PathCase{"d*ments.#", true, "3"}, PathCase{"do?uments.2.id", true, "c0ffee"},
                    PathCase{"*.x", true, "2"}, PathCase{"na\\*e", false, ""}, PathCase{"n?me", true, "Oak \"Hills\""}));

// A final "#" counts; a "#" with more path after it maps that path over the elements and drops
// those without a result, so the page mapping has two entries for three documents. An empty inner
// array is a result and stays as []. After a mapping, ".1" is still applied to each id, and
// strings have no element 1, giving []; "|1" is applied to the finished array and gives its second
// id.
INSTANTIATE_TEST_SUITE_P(
    CountAndMap, PathTest,
    testing::Values(PathCase{"tags.#", true, "3"}, PathCase{"documents.#", true, "3"},
                    PathCase{"id.#", false, ""}, PathCase{"documents.#.id", true, R"(["bd6261f1-1","bd6261f1-2","c0ffee"])"},
                    PathCase{"documents.#.page", true, R"(["34","1"])"},
                    PathCase{"documents.#.parties.#.name", true, R"([["SMITH","JONES"],[],["DOE"]])"},
                    PathCase{"documents.#.parties.#", true, "[2,0,1]"},
                    PathCase{"documents.#.id|1", true, "bd6261f1-2"}, PathCase{"documents.#.id.1", true, "[]"},
                    PathCase{"documents.#.id|#", true, "3"}));

// #(...) gives the first match, or nothing; #(...)# gives an array of matches, which exists even
// when empty. Quoted operands compare as strings: "34" is below "4" because 3 sorts before 4. A
// null "recorded" fails each comparison tried, even !=true and ==null, but passes the bare
// (recorded), which tests presence. The % operator does not match numbers, so book%1* finds none.
// Spaces around an operator are skipped, while those inside the quotes count, so " c0ffee " does
// not match.
INSTANTIATE_TEST_SUITE_P(
    Queries, PathTest,
    testing::Values(
        PathCase{R"(documents.#(id%"bd6261f1*")#.id)", true, R"(["bd6261f1-1","bd6261f1-2"])"},
        PathCase{R"(documents.#(id%"bd6261f1*").id)", true, "bd6261f1-1"},
        PathCase{"documents.#(id%bd6261f1*).book", true, "12"},
        PathCase{R"(documents.#(id%"zz*")#)", true, "[]"}, PathCase{R"(documents.#(id%"zz*"))", false, ""},
        PathCase{R"(documents.#(id!%"bd*")#.id)", true, R"(["c0ffee"])"},
        PathCase{R"(documents.#(id == "c0ffee").book)", true, "30"},
        PathCase{"documents.#(book>10)#.id", true, R"(["bd6261f1-1","c0ffee"])"},
        PathCase{"documents.#(book>=12)#.book", true, "[12,30]"},
        PathCase{"documents.#(book<12)#.book", true, "[7]"}, PathCase{"documents.#(book<=12)#.book", true, "[12,7]"},
        PathCase{"documents.#(book=7).id", true, "bd6261f1-2"}, PathCase{"documents.#(book!=7)#.book", true, "[12,30]"},
        PathCase{"documents.#(book==abc)#.book", true, "[]"}, PathCase{"documents.#(book>abc)#.book", true, "[12,7,30]"},
        PathCase{"documents.#(book%1*)#", true, "[]"},
        PathCase{"documents.#(page)#.id", true, R"(["bd6261f1-1","bd6261f1-2"])"},
        PathCase{"documents.#(page<\"4\")#.page", true, R"(["34","1"])"},
        PathCase{"documents.#(page>\"1\")#.page", true, R"(["34"])"},
        PathCase{"documents.#(recorded==true)#.id", true, R"(["bd6261f1-1"])"},
        PathCase{"documents.#(recorded==false)#.id", true, R"(["bd6261f1-2"])"},
        PathCase{"documents.#(recorded!=true)#.id", true, R"(["bd6261f1-2"])"},
        PathCase{"documents.#(recorded>false)#.id", true, R"(["bd6261f1-1"])"},
        PathCase{"documents.#(recorded>=x)#.id", true, R"(["bd6261f1-1"])"},
        PathCase{"documents.#(recorded<true)#.id", true, R"(["bd6261f1-2"])"},
        PathCase{"documents.#(recorded<=x)#.id", true, R"(["bd6261f1-2"])"},
        PathCase{"documents.#(recorded<x)#.id", true, "[]"},
        PathCase{"documents.#(recorded)#.id", true, R"(["bd6261f1-1","bd6261f1-2","c0ffee"])"},
        PathCase{"documents.#(recorded==null)#", true, "[]"},
        PathCase{R"(documents.#(parties.#(name=="DOE")).id)", true, "c0ffee"},
        PathCase{R"(documents.#[id%"bd*"]#.book)", true, "[12,7]"},
        PathCase{R"(documents.#(id%"bd*")#|#)", true, "2"},
        PathCase{R"(documents.#(id%"bd*")#|0.book)", true, "12"},
        PathCase{R"(tags.#(=="lien"))", true, "lien"}, PathCase{"tags.#(%\"?nïcode\")", true, "Ünïcode"},
        PathCase{R"(tags.#(>"e")#)", true, R"(["lien","Ünïcode"])"},
        PathCase{R"(documents.#(=="x"))", false, ""}, PathCase{"documents.#(*)#.book", true, "[12,7,30]"},
        PathCase{R"(documents.#(id=="a)b").id)", false, ""},
        PathCase{R"(documents.#(id==" c0ffee ").id)", false, ""},
        PathCase{R"(documents.#(id=="c0\u0066fee").id)", true, "c0ffee"}));

// An unclosed quote or bracket, a wrong closer, stray text after a query or a trailing separator
// makes the whole path find nothing, even where its first part would match, as in "id.".
INSTANTIATE_TEST_SUITE_P(
    Malformed, PathTest,
    testing::Values(PathCase{R"(documents.#(id=="x")", false, ""}, PathCase{R"(documents.#(id=="x)#)", false, ""},
                    PathCase{"documents.#(book>1]#", false, ""}, PathCase{"[id,count", false, ""},
                    PathCase{"documents.#(book>1)x", false, ""}, PathCase{"id.", false, ""},
                    PathCase{"documents|", false, ""}, PathCase{"@this:{", false, ""}));

// A multipath leaves out members that are not found, so [id,count,missing] has two elements. In
// the object form a member without a given name takes the last component of its path, which is why
// tags.0 appears under "0". @flatten turns [[SMITH,JONES],[],[DOE]] into three entries, the empty
// array adding none. An unknown modifier finds nothing instead of passing its input through.
INSTANTIATE_TEST_SUITE_P(
    PipesModifiersMultipaths, PathTest,
    testing::Values(PathCase{"documents|1|id", true, "bd6261f1-2"}, PathCase{"@this.id", true, "b1"},
                    PathCase{"tags|@reverse", true, R"(["Ünïcode","lien","deed"])"},
                    PathCase{"documents.0.parties.0|@keys", true, R"(["name"])"},
                    PathCase{"documents.0.parties.0.@values", true, R"(["SMITH"])"},
                    PathCase{"documents.#.parties|@flatten|#", true, "3"},
                    PathCase{"documents.2|@ugly|parties", true, R"([{"name":"DOE"}])"},
                    PathCase{"documents.2.parties|@pretty", true, "[\n  {\n    \"name\": \"DOE\"\n  }\n]"},
                    PathCase{"tags|@valid|0", true, "deed"}, PathCase{"[id,count,missing]", true, R"(["b1",12])"},
                    PathCase{"{id,count}", true, R"({"id":"b1","count":12})"},
                    PathCase{R"({"n":documents.#.book,tags.0})", true, R"({"n":[12,7,30],"0":"deed"})"},
                    PathCase{"documents.0.[id,book]", true, R"(["bd6261f1-1",12])"},
                    PathCase{"@unknown", false, ""}));

// An empty path gives the whole value, without the space before it or the text after it.
TEST(Get, WholeValueAndStart) {
  EXPECT_EQ(Get(R"( {"a":1} trailing)", "").Raw(), R"({"a":1})");
  EXPECT_EQ(Get(R"({"a":1})", "@this").Raw(), R"({"a":1})");
  // Text ahead of the first object or array is passed over, so the markup does not hide the value.
  EXPECT_EQ(Get(R"(<p>error</p> {"a":1})", "a").String(), "1");
  EXPECT_EQ(Get("[5,6]", "1").String(), "6");
  // With no object or array in the text there is nothing to look in, so even the empty path finds
  // nothing, although 42 and true are JSON values by themselves.
  for (const char* text : {"", "\"str\"", "42", "true", "plain text"}) {
    EXPECT_FALSE(Get(text, "").Exists()) << text;
    EXPECT_FALSE(Get(text, "a").Exists()) << text;
  }
}

// Inside a query, a bare * keeps objects with at least one member. {}, the string and the array
// drop out, while {"x":null} stays because a null member still counts.
TEST(Get, QueryOnTopLevelArrayKeepsNonEmptyObjects) {
  Result r = Get(R"([{"value":"v","id":1,"type":"t"},{},"s",[1],{"x":null}])", "#(*)#");
  EXPECT_EQ(r.Raw(), R"([{"value":"v","id":1,"type":"t"},{"x":null}])");
}

// A pattern's literal start against strings that begin with an escape, hold one after it, or are
// shorter than it.
TEST(Get, PatternStartMeetsEscapesAndShortStrings) {
  const char* const text = R"([{"b":"\u0078y1"},{"b":"xy2"},{"b":"x\\y"},{"b":"zy"},{"b":"x"},{"b":""},{"b":1}])";
  const std::pair<const char*, const char*> cases[] = {
      {R"(#(b%"xy*")#)", R"([{"b":"\u0078y1"},{"b":"xy2"}])"},
      {R"(#(b!%"xy*")#)", R"([{"b":"x\\y"},{"b":"zy"},{"b":"x"},{"b":""}])"},
      {R"(#(b%"x\\\\*")#)", R"([{"b":"x\\y"}])"},
      {R"(#(b%"x*")#)", R"([{"b":"\u0078y1"},{"b":"xy2"},{"b":"x\\y"},{"b":"x"}])"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(Get(text, path).Raw(), want) << path;
}

TEST(Get, BadInputHasDefinedResults) {
  // Deep enough that code recursing once per level would risk running out of stack.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Three steps down, each array still holds exactly one element, so the count is 1.
  EXPECT_EQ(Get(deep, "0.0.0.#").String(), "1");
  EXPECT_EQ(Get(deep, "").Raw().size(), deep.size());
  std::string deep_path;
  for (int i = 0; i < 100000; ++i) deep_path += "0.";
  // The path has 100001 steps for 100000 arrays. After 99999 steps it stands at the innermost
  // array, which is empty, so the next step finds nothing.
  EXPECT_FALSE(Get(deep, deep_path + "0").Exists());
  // Multipaths nested beyond the evaluation depth stop nesting there.
  EXPECT_LT(Get(deep, std::string(100000, '[') + std::string(100000, ']')).Raw().size(), 1000u);
  // The length 11 is needed because the literal holds a zero byte, where a string built from the
  // pointer alone would end. The value must keep that byte.
  EXPECT_EQ(Get(std::string("{\"a\":\"x\0y\"}", 11), "a").String(), std::string("x\0y", 3));
  // Where the text ends early, the open containers count as ending there: the 2 is still found and
  // the array still has two elements.
  EXPECT_EQ(Get(R"({"a":[1,2)", "a.1").String(), "2");
  EXPECT_EQ(Get(R"({"a":[1,2)", "a.#").String(), "2");
  EXPECT_EQ(Get(R"({"a":"unterminated)", "a").String(), "unterminated");
  // No double can hold this number, so its literal is given back as written.
  EXPECT_EQ(Get(R"({"n":1e999999})", "n").String(), "1e999999");
  // Each step doubles what the path builds; it stops at the budget instead of growing 2^60 times.
  std::string doubling = "@this";
  for (int i = 0; i < 60; ++i) doubling += "|[@this,@this]";
  EXPECT_FALSE(Get(R"({"a":"some text"})", doubling).Exists());
  // Two doublings stay within the budget and give four copies, so the limit leaves modest nesting
  // alone.
  EXPECT_EQ(Get(R"({"a":1})", "[@this,@this]|[@this,@this]").Raw(), R"([[{"a":1},{"a":1}],[{"a":1},{"a":1}]])");
}

TEST(ResultForms, TextAndInteger) {
  struct Case {
    const char* json;
    std::string text;
    // Int() drops the fraction towards zero, so -5.5 gives -5, and stops at the 64-bit limits, so
    // 1e21 gives INT64_MAX. Strings that hold a number are read the same way ("4.7" gives 4);
    // other text, null and containers give 0.
    int64_t integer;
    Kind kind;
  };
  // Integers keep their spelling, so -007 stays as text yet reads as -7. In strings a surrogate
  // pair becomes one character, and a lone half becomes the replacement character, the bytes EF BF
  // BD. Containers keep their own spacing, as in [1, 2].
  const Case cases[] = {
      {R"({"v":12})", "12", 12, Kind::kNumber},
      {R"({"v":-007})", "-007", -7, Kind::kNumber},
      {R"({"v":12.90})", "12.9", 12, Kind::kNumber},
      {R"({"v":-5.5})", "-5.5", -5, Kind::kNumber},
      {R"({"v":1e21})", "1000000000000000000000", INT64_MAX, Kind::kNumber},
      {R"({"v":1E-3})", "0.001", 0, Kind::kNumber},
      {R"({"v":99999999999999999999})", "99999999999999999999", INT64_MAX, Kind::kNumber},
      {R"({"v":-99999999999999999999})", "-99999999999999999999", INT64_MIN, Kind::kNumber},
      {R"({"v":"42"})", "42", 42, Kind::kString},
      {R"({"v":"4.7"})", "4.7", 4, Kind::kString},
      {R"({"v":"x\n\u00e9\ud83d\ude00\ud800"})", "x\né😀\xEF\xBF\xBD", 0, Kind::kString},
      {R"({"v":true})", "true", 1, Kind::kTrue},
      {R"({"v":false})", "false", 0, Kind::kFalse},
      {R"({"v":null})", "", 0, Kind::kNull},
      {R"({"v":[1, 2]})", "[1, 2]", 0, Kind::kArray},
      {R"({"v":{"a" : 1}})", R"({"a" : 1})", 0, Kind::kObject},
  };
  for (const Case& c : cases) {
    Result r = Get(c.json, "v");
    // A null member must pass this too. ASSERT ends the test at the first row that is not found.
    ASSERT_TRUE(r.Exists()) << c.json;
    EXPECT_EQ(r.String(), c.text) << c.json;
    EXPECT_EQ(r.Int(), c.integer) << c.json;
    EXPECT_EQ(r.kind(), c.kind) << c.json;
  }
  // A default result reads like null: empty text and zero.
  EXPECT_EQ(Result().String(), "");
  EXPECT_EQ(Result().Int(), 0);
}

TEST(ResultForms, ForEachVisitsInOrderAndStops) {
  std::vector<std::string> seen;
  // Member names arrive unescaped, so the key written a\"x is seen as a"x. The callback returns
  // true to go on.
  Get(R"({"o":{"b":1,"a\"x":"two","c":[3]}})", "o").ForEach([&](std::string_view name, const Result& v) {
    seen.push_back(std::string(name) + "=" + v.String());
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"b=1", "a\"x=two", "c=[3]"}));

  seen.clear();
  Result built = Get(R"({"l":[{"i":1},{"i":2},{"i":3}]})", "l.#.i");
  built.ForEach([&](std::string_view name, const Result& v) {
    seen.push_back(std::string(name) + v.String());
    // The value is recorded before this test, so 2 is in the list although it ends the visit, and
    // 3 is never reached. Array elements come with an empty name.
    return v.Int() < 2;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
}

TEST(ResultForms, BuiltResultOutlivesSource) {
  Result r;
  {
    std::string text = R"({"l":[{"i":"a"},{"i":"b"}]})";
    // The mapping builds a new array that does not appear in the source text, so the result has to
    // own it. The source string is destroyed at the closing brace, before the result is read.
    r = Get(text, "l.#.i");
  }
  EXPECT_EQ(r.Get("1").String(), "b");
}

TEST(MatchPattern, Rules) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"abc", "a*c", true},   {"abc", "a?c", true},    {"ac", "a?c", false},     {"ac", "a*c", true},
      {"abc", "A*", false},   {"a*c", "a\\*c", true},  {"abc", "a\\*c", false},  {"a?c", "a\\?c", true},
      {"a\\c", "a\\\\c", true}, {"", "*", true},       {"", "", true},           {"x", "", false},
      {"Ünï", "?nï", true},   {"Ünï", "??nï", false},  {"日本語", "日?語", true}, {"bd6261f1-9", "bd6261f1*", true},
      {"abcabd", "*ab?", true}, {"aXbXc", "*X*X*", true}, {"\xff\xfe", "??", true},
      // Literal starts the text lacks, and a '*' that ends the pattern (taking all that is left).
      {"bd62", "bd6261f1*", false}, {"bd6261f0-9", "bd6261f1*", false}, {"日本", "日本?", false},
      {"日本語", "日本?", true}, {"\xe2\x82\xac", "\xe2\x82?", false}, {"ab*", "ab\\*", true},
      {"bd6261f1", "bd6261f1*", true}, {"x日本", "x**", true}, {"abc", "ab\\*", false},
      // Texts shorter or longer than a pattern without wildcards, and a broken sequence in the
      // pattern, which is one character, against a whole one in the text.
      {"abc", "abcd", false}, {"abcd", "abc", false}, {"ab\xc3\xa9", "ab\xc3*", false},
      {"ab\xc3\xa9", "ab\xc3\xa9*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchPattern(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(MatchPattern, GivesUpAfterBoundedWork) {
  // Every '*' but the last must backtrack over the whole text: far above 10000 attempts per byte.
  std::string text(64, 'a');
  std::string pattern;
  // The finished pattern needs 20000 letters and the text has 64, so false is also the exact
  // answer. What the test adds is that it comes after limited work.
  for (int i = 0; i < 20000; ++i) pattern += "*a";
  EXPECT_FALSE(MatchPattern(text, pattern + "*"));
  EXPECT_TRUE(MatchPattern(text, "*a*a*"));
}


// Arrays built from thousands of values (handed on as pieces, put together when asked for)
// read as the same text as small ones, through every way a result is used: its text, its
// pieces, its elements, a path applied to it and a path that goes on after it.
TEST(PathLargeResults, ReadAsTheTextTheyAreMadeOf) {
  // The expected arrays are put together next to the source text, without the path code, so that
  // they are an independent check. The reversed one starts from its closing bracket and grows at
  // the front.
  std::string text = "{\"documents\":[", ids = "[", like = "[", names = "[", reversed = "]";
  for (int d = 0; d < 4000; ++d) {
    const std::string sep = d ? "," : "";
    // Every fourth id starts with bd, so the query below keeps 1000 of the 4000 documents. The id
    // carries its own quotes, as Raw() gives it.
    std::string id = d % 4 ? "\"c" : "\"bd";
    id.append(std::to_string(d)).append(20, 'x').append("\"");
    // The note runs from 0 to 49 letters, so documents differ in length, and the escaped quote in
    // the second name must come through still escaped.
    const std::string doc = "{\"id\":" + id + ",\"x\":[{\"a\":[1]}],\"parties\":[{\"name\":\"N" + std::to_string(d) +
                            "\"},{\"name\":\"M\\\"\"}],\"note\":\"" + std::string(d % 50, 'n') + "\"}";
    text.append(sep).append(doc);
    ids.append(sep).append(id);
    // For d = 1 this puts id1 and a comma before "id0]". The first id has an empty separator, so
    // no comma stands before the closing bracket.
    reversed.insert(0, id + sep);
    if (d % 4 == 0) like.append(sep).append(doc);
    names.append(sep).append("[\"N" + std::to_string(d) + "\",\"M\\\"\"]");
  }
  reversed.insert(0, "[");
  text += "]}";
  ids += "]", like += "]", names += "]";
  struct Case {
    const char* path;
    std::string want;
  };
  const Case cases[] = {
      {"documents.#.id", ids},
      {R"(documents.#(id%"bd*")#)", like},
      {"documents.#.parties.#.name", names},
      {"documents.#.id|@reverse", reversed},
      {"documents.#.id|3999", "\"c3999" + std::string(20, 'x') + "\""},
      {"documents.#.id|#", "4000"},
  };
  for (const Case& c : cases) {
    Result r = Get(text, c.path);
    ASSERT_TRUE(r.Exists()) << c.path;
    // A result without pieces skips this block. The two checks after the loop make sure that the
    // large array has pieces, so the block is not skipped throughout.
    if (r.Pieces() != nullptr) {
      EXPECT_EQ(r.Pieces()->size(), c.want.size()) << c.path;
      // Copied out through buffers smaller than a value, of a value's size and of the whole text.
      for (const size_t capacity : {size_t{1}, size_t{7}, size_t{36}, size_t{4096}, c.want.size()}) {
        std::string buffer(capacity, '\0');
        std::string copied;
        size_t calls = 0;
        r.Pieces()->CopyOut(buffer.data(), capacity, [&](std::string_view chunk) {
          // Each chunk lies at the start of the same buffer, so the receiver has to copy it before
          // the next one overwrites it.
          EXPECT_EQ(chunk.data(), buffer.data());
          copied.append(chunk);
          // Returns false at the last expected chunk, the size divided by the capacity and rounded
          // up: 10 bytes through a buffer of 7 would take (10 + 6) / 7 = 2 calls. If a chunk
          // before the last were not full, the copy would end short and the comparison below would
          // fail.
          return ++calls < (c.want.size() + capacity - 1) / capacity;
        });
        EXPECT_EQ(copied, c.want) << c.path << " in chunks of " << capacity;
      }
      // A copy stopped by its receiver stops.
      std::string buffer(100, '\0');
      size_t calls = 0;
      r.Pieces()->CopyOut(buffer.data(), buffer.size(), [&](std::string_view) { return ++calls < 3; });
      EXPECT_EQ(calls, 3u) << c.path;
    }
    // Asked for after the checks on the pieces, so those ran before this result was read as one
    // text.
    EXPECT_EQ(r.Raw(), c.want) << c.path;
    // Cutting off the two quotes is enough because the ids hold no escapes.
    EXPECT_EQ(r.String(), r.kind() == Kind::kString ? c.want.substr(1, c.want.size() - 2) : c.want) << c.path;
    if (r.kind() != Kind::kArray) continue;
    size_t n = 0;
    // The limit is far above 4000, so the callback never ends the visit and n is the full element
    // count.
    r.ForEach([&](std::string_view, const Result&) { return ++n < 100000; });
    EXPECT_EQ(std::to_string(n), GetIn(r, "#").Raw()) << c.path;
    // Reads the first element by two routes, from the result itself and from a view of the flat
    // expected text.
    EXPECT_EQ(r.Get("0").Raw(), GetIn(Result::View(c.want), "0").Raw()) << c.path;
  }
  // The large ones are the ones handed on as pieces.
  EXPECT_NE(Get(text, "documents.#.id").Pieces(), nullptr);
  EXPECT_EQ(Get(R"({"a":[1,2]})", "a.#").Pieces(), nullptr);
}

// Long arrays, whose second half may be walked on a thread of its own: strings with escapes
// across the 64-byte blocks, elements holding objects that begin as the elements do (a
// boundary guessed there is a wrong one), and a malformed element late in the array.
std::vector<std::string> LongArrays() {
  std::string escapes = R"({"a":[)";
  std::string nested = R"({"a":[)";
  std::string late = R"({"a":[)";
  for (int k = 0; k < 40; ++k) {
    const std::string pad(static_cast<size_t>(k), 'p');
    const std::string n = std::to_string(k);
    const char* comma = k ? "," : "";
    escapes.append(comma).append(R"({"b":")").append(pad).append(R"(\"\\","c":[")").append(pad).append(R"("]"]})");
    nested.append(comma).append(R"({"b":[{"b":1},{"b":)").append(n).append(R"(}],"c":"x"})");
    late.append(comma).append(R"({"b":)").append(k == 30 ? R"(3 "c")" : n).append("}");
  }
  return {escapes + "]}", nested + "]}", late + "]}"};
}

// Paths of names and mappings are followed as plans; stepping through them one component at a
// time must give the same values, on odd text and keys as on plain ones.
TEST(PathPlans, FollowTheSameValuesAsStepByStep) {
  const char* const texts[] = {
      R"({"a":[{"b":1},{"b":2},{"c":3},{"b":[1,2]},5,"s",null,[{"b":9}]]})",
      R"({"a":[{"b":{"x":1},"b":{"y":2}},{"b":[],"b":[7]}]})",                    // names that come again
      R"({"a":[{"\u0062":1,"b\"c":2,"b\\c":3,"\u0062x":4,"bx\n":5,"b\/":6}]})",  // escaped keys
      R"({"a":[{"#":5},[1,2],[],{"#":{"#":6}}]})",                                 // '#' as a member name
      R"({"a":[[[1,2],[3]],[[4]],[],[[]]]})",
      R"({"a":[{"b":1 "c":{"}":2}},{"b":"}"}]})",                                  // malformed but walkable
      R"({"a":[{"b":1},{"b":2)",                                                    // cut off
      R"({"a":[{"b":"unterminated)",
      R"({"a":[{"b" 1},{"b":}, {:1}, {"b":2}]})",
      R"({"a":[{"b":1},{"b":2}]})"
      "\n"
      R"({"a":[{"b":3}]})",
      R"([{"a":[1,{"b":2}]},{"a":{"b":3}},{"a":[{"b":4}]}])",
      // Bytes that a forward walk by the classes of the bytes reads otherwise than a walk
      // token by token: quotes and brackets inside words, backslashes outside strings.
      R"({"a":[{"b":tr"ue},{"b":2},{"b":"x"}]})",
      R"({"a":[{"b":x[1},{"b":2}]})",
      R"({"a":[{"b":\"},{"b":2}]})",
      R"({"a":[{"c":[1,\"]"]},{"b":2},{"b":"]"}]})",
      R"({"a":[{"b":1},,{"b":2},{"b":3},]})",
      // Strings a pattern is tried on that begin with an escape, or are shorter than its start.
      R"({"a":[{"b":"\u0078y1"},{"b":"xy2"},{"b":"x\\y"},{"b":"zy"},{"b":"x"},{"b":""},{"b":1},{"c":"xy"}]})",
      " { \"a\" : [ { \"b\" : 1 } ,\n\t{ \"c\" : [ 1 , { } ] , \"b\" : [ 2 , 3 ] }\r\n] } ",
  };
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  for (std::string& t : LongArrays()) all.push_back(std::move(t));
  const char* const paths[] = {
      "a.#.b",        "a.#.c",         "a.#.#",         "a.#.b.#",        "a.#.b.1",        "a.#.b.y",
      "a.#.#.#",      "a.#.#.#.#",     "a.#.1",         "a.#.0.b",        R"(a.#.b\"c)",    R"(a.#.b\\c)",
      "a.#.bx",       "a.#.b/",        "a.#.b*",        "a.#(b==2)#",     "a.#(b>1)",       "a.#(#>1)#",
      "a.#(b.#>0)#",  "a.#.b|#",       "a|@reverse|#.b", "..#.a.#.b",     "..#(a.#.b==3)#", "#.a.#.b",
      "#.a.b",        "#(a.#.b>1)#.a", "a.#.b.x.y",     "a.#.#.b",        R"(a.#(b%"xy*")#)", R"(a.#(b!%"xy*")#)",
      R"(a.#(b%"x\\*")#)",
  };
  // Each way: step by step, as plans, arrays of any size walked through once (as large ones
  // are), and their second half walked on a thread of its own.
  struct Way {
    const char* name;
    bool plans;
    size_t walk_from, split_from;
  };
  const Way ways[] = {{"planned", true, path_internal::g_walk_from, path_internal::g_split_from},
                      {"walked", true, 0, path_internal::g_split_from},
                      {"split", true, 0, 0}};
  auto get = [](const Way& way, const std::string& text, const char* path) {
    const size_t walk_from = path_internal::g_walk_from, split_from = path_internal::g_split_from;
    path_internal::g_plans = way.plans;
    path_internal::g_walk_from = way.walk_from;
    path_internal::g_split_from = way.split_from;
    Result r = Get(text, path);
    path_internal::g_walk_from = walk_from;
    path_internal::g_split_from = split_from;
    return r;
  };
  for (const std::string& text : all) {
    for (const char* path : paths) {
      path_internal::g_plans = false;
      const Result stepped = Get(text, path);
      for (const Way& way : ways) {
        const Result r = get(way, text, path);
        ASSERT_EQ(r.Exists(), stepped.Exists()) << way.name << " " << path << " on " << text;
        EXPECT_EQ(r.Raw(), stepped.Raw()) << way.name << " " << path << " on " << text;
      }
    }
  }
  // What the plans find, written out for the plainest of them.
  const char* const escaped = texts[2];
  EXPECT_EQ(Get(escaped, "a.#.b").Raw(), "[1]");
  EXPECT_EQ(Get(escaped, R"(a.#.b\"c)").Raw(), "[2]");
  EXPECT_EQ(Get(escaped, R"(a.#.b\\c)").Raw(), "[3]");
  EXPECT_EQ(Get(escaped, "a.#.bx").Raw(), "[4]");
  EXPECT_EQ(Get(escaped, "a.#.b/").Raw(), "[6]");
  EXPECT_EQ(Get(texts[1], "a.#.b.y").Raw(), "[2]");
  EXPECT_EQ(Get(texts[3], "a.#.#").Raw(), R"([5,2,0,{"#":6}])");
  // A key written with the very bytes of a name that holds a backslash stands for something
  // else: its backslash escapes the letter after it. Both ways of following the path agree.
  for (const bool plans : {false, true}) {
    path_internal::g_plans = plans;
    EXPECT_EQ(Get(R"({"a":[{"b\c":7,"b\\c":8}]})", R"(a.#.b\\c)").Raw(), "[8]") << plans;
    EXPECT_EQ(Get(R"({"b\c":7,"b\\c":8})", R"(b\\c)").Raw(), "8") << plans;
  }
}
}  // namespace
}  // namespace json
