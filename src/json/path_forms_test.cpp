// The further forms of the path syntax: literals, truth queries, lists of JSON values,
// the modifiers that build new values, and the syntax check with its messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/indent.h"
#include "json/path.h"
#include "json/scan.h"

namespace json {
namespace {

// A null and a missing value both read as "", so exists is checked beside the text: "!null" exists
// with the text "", while "..5" on a list of five values does not exist.
struct Case {
  std::string path;
  bool exists;
  std::string text;  // the text form
};

// Uses EXPECT, not ASSERT, so one failing path does not hide the ones after it. The comparison is
// on the text form: a string loses its quotes and the number -12.50 reads "-12.5", but an array or
// object taken from the text keeps its own spacing.
void ExpectAll(std::string_view json, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Result r = Get(json, c.path);
    EXPECT_EQ(r.Exists(), c.exists) << c.path;
    EXPECT_EQ(r.String(), c.text) << c.path;
  }
}

// The queries below depend on what is irregular here. fl holds twelve values of mixed kinds. In
// recs, "on" is null in r3 and absent from r5, and "n" is a string in r2. The space in {"a": 1}
// shows up in expected results, so reformatting this text breaks them.
const char* const kRecords = R"({
  "id": "b1",
  "fl": [true, false, 1, 0, -2.5, "true", "1", "yes", "0", null, {"a": 1}, []],
  "recs": [
    {"id": "r1", "n": 1, "on": true},
    {"id": "r2", "n": "1.5x", "on": "1"},
    {"id": "r3", "n": -4, "on": null},
    {"id": "r4", "n": 0.5, "on": 0},
    {"id": "r5", "n": 1e1}
  ]
})";

TEST(PathLiterals, StandAloneAndInMultipaths) {
  ExpectAll(kRecords, {
                          {"!true", true, "true"},
                          {"!false", true, "false"},
                          {"!null", true, ""},
                          {"!-12.50", true, "-12.5"},
                          {"!\"deed\"", true, "deed"},
                          {"![1, \"a.b\"]", true, "[1, \"a.b\"]"},
                          {"!{\"a\":{\"b\":7}}.a.b", true, "7"},
                          {"!\"a\"|@tostr", true, "\"a\""},
                          {R"({"kind":!"deed",id})", true, R"({"kind":"deed","id":"b1"})"},
                          {R"([!true,id,!null,!"x,y"])", true, R"([true,"b1",null,"x,y"])"},
                          {R"({!"a b",!3})", true, R"({"a b":"a b","3":3})"},
                          {"recs.#(n==1)#|[0.id,!\"first\"]", true, R"(["r1","first"])"},
                      });
}

// On fl, ~true and ~false split the twelve values with none left over: five count as true (true,
// 1, -2.5, "true", "1") and the other seven as false. ~null takes null and missing values alike,
// so it finds both r3 and r5, while ~* takes whatever has a value, null included. An ordering such
// as > against a truth value matches nothing.
TEST(PathQueries, TruthValues) {
  ExpectAll(kRecords, {
                          {"fl.#(==~true)#", true, R"([true,1,-2.5,"true","1"])"},
                          // Objects and arrays have no value for the empty path, so they count as missing.
                          {"fl.#(==~false)#", true, R"([false,0,"yes","0",null,{"a": 1},[]])"},
                          {"fl.#(!=~false)#", true, R"([true,1,-2.5,"true","1"])"},
                          {"fl.#(==~null)#", true, R"([null,{"a": 1},[]])"},
                          {"fl.#(==~*)#|#", true, "10"},
                          {"fl.#(!=~*)#|#", true, "2"},
                          {"recs.#(on==~true)#.id", true, R"(["r1","r2"])"},
                          {"recs.#(on==~false)#.id", true, R"(["r3","r4","r5"])"},
                          {"recs.#(on==~null)#.id", true, R"(["r3","r5"])"},
                          {"recs.#(on!=~null)#.id", true, R"(["r1","r2","r4"])"},
                          {"recs.#(on==~true).id", true, "r1"},
                          {"recs.#(on>~true)#", true, "[]"},
                          // Quoted, the value is text, which reads as the number 0.
                          {R"(fl.#(=="~true")#)", true, "[0]"},
                      });
}

// The operands are chosen so that another reading would show. With 0x10 read as 16, n<0x10 would
// also match r1, r4 and r5, but as 0 it leaves only -4. A real NaN or infinity would match none of
// the numbers, yet nan and inf find the three positive ones. An empty operand is 0 too, and no
// record has n equal to 0.
TEST(PathQueries, ValuesThatDoNotReadAsNumbersCountAsZero) {
  ExpectAll(kRecords, {
                          {"recs.#(n<1.5x)#.id", true, R"(["r3"])"},
                          {"recs.#(n>=nan)#.id", true, R"(["r1","r4","r5"])"},
                          {"recs.#(n>inf)#.id", true, R"(["r1","r4","r5"])"},
                          {"recs.#(n<0x10)#.id", true, R"(["r3"])"},
                          {"recs.#(n==)#.id", true, "[]"},
                          {"recs.#(n==1e0)#.id", true, R"(["r1"])"},
                          {"recs.#(n==+1)#.id", true, R"(["r1"])"},
                          {"recs.#(n==.5)#.id", true, R"(["r4"])"},
                          {"recs.#(n==10.)#.id", true, R"(["r5"])"},
                          {R"(recs.#(n=="1")#.id)", true, R"(["r1"])"},
                          // A string element still compares as text.
                          {"recs.#(n==1.5x)#.id", true, R"(["r2"])"},
                      });
}

// The whole text must be one decimal number. Unlike strtod, ReadNumber refuses leading blanks,
// nan, inf, hexadecimal and trailing characters, but it does take a leading plus and a point with
// digits on just one side.
TEST(ReadNumber, WholeTextOnly) {
  struct NumberCase {
    const char* text;
    bool reads;
    double value;
  };
  const NumberCase cases[] = {
      {"12", true, 12},     {"-0.5", true, -0.5}, {"+3", true, 3},    {".5", true, 0.5},  {"5.", true, 5},
      {"1E3", true, 1000},  {"1e-2", true, 0.01}, {"1.5x", false, 0}, {"nan", false, 0}, {"inf", false, 0},
      {"0x10", false, 0},   {"", false, 0},       {"-", false, 0},    {".", false, 0},   {"1e", false, 0},
      {" 1", false, 0},     {"1 ", false, 0},     {"--1", false, 0},  {"1e+", false, 0},
  };
  for (const NumberCase& c : cases) {
    std::optional<double> d = ReadNumber(c.text);
    EXPECT_EQ(d.has_value(), c.reads) << c.text;
    // Both conditions are needed: d must hold a value before it is read, and a text that should
    // not have been read has no value worth comparing, its failure being reported just above.
    if (d && c.reads) {
      EXPECT_EQ(*d, c.value) << c.text;
    }
  }
}

TEST(PathLists, OneValuePerLine) {
  // Five values stand here. The blank line and the line beginning with # are passed over without
  // taking an index, so 7 is element 4 and not 6. The last value ends without a newline.
  const std::string lines =
      "{\"name\": \"a\", \"n\": 1}\n"
      "{\"name\": \"b\", \"n\": 2, \"tags\": [\"x\"]}\n"
      "\n"
      "[1, 2]\n"
      "\"str\"\n"
      "# not a value\n"
      "7";
  // The list behaves as an array: "..name" finds nothing because a plain name is no index, while
  // "..#.name" maps over the elements and leaves out those without the member.
  ExpectAll(lines, {
                       {"..#", true, "5"},
                       {"..0", true, R"({"name": "a", "n": 1})"},
                       {"..0.name", true, "a"},
                       {"..4", true, "7"},
                       {"..3", true, "str"},
                       {"..5", false, ""},
                       {"..#.name", true, R"(["a","b"])"},
                       {"..#.tags.0", true, R"(["x"])"},
                       {"..#(n>1)#.name", true, R"(["b"])"},
                       {"..#(n>=1).name", true, "a"},
                       {"..#(==\"str\")", true, "str"},
                       {"..#(n>9)#", true, "[]"},
                       {"..", true, R"([{"name": "a", "n": 1},{"name": "b", "n": 2, "tags": ["x"]},[1, 2],"str",7])"},
                       {"..|#", true, "5"},
                       {"..@reverse|0", true, "7"},
                       {"..[0.n,1.n]", true, "[1,2]"},
                       {"..#.name|@reverse", true, R"(["b","a"])"},
                       {"..name", false, ""},
                   });
  // Read as a list, empty text is an empty array that exists and counts 0.
  ExpectAll("", {{"..#", true, "0"}, {"..0", false, ""}, {"..", true, "[]"}});
  // Without the leading "..", only the first value counts.
  ExpectAll(lines, {{"name", true, "a"}, {"#", false, ""}});
}

TEST(PathLists, MatchedValuesStandInTheText) {
  const std::string lines = "{\"id\": 1}\n{\"id\": 2}\n";
  std::vector<std::string_view> values;
  ASSERT_TRUE(SourceValues(lines, "..#.id", &values));
  ASSERT_EQ(values.size(), 2u);
  // Comparing positions rather than text proves that the view points into lines: a copy holding
  // "2" would read the same but fail here. The expected offset is 17, ten bytes for the first line
  // and seven before the digit.
  EXPECT_EQ(values[1].data() - lines.data(), static_cast<long>(lines.rfind('2')));
}

// A modifier given a kind of value it cannot work on yields nothing, as @join does on a string,
// @group on an array and @fromstr on an object. @fromstr also wants exactly one JSON value in the
// string: " 12 " passes, "1 2" does not.
TEST(PathModifiers, BuildNewValues) {
  const char* const json = R"({
    "parts": [{"a": 1, "b": 2}, {"a": 3}, 5, {"c": [1]}, {"\u0062": "x"}],
    "cols": {"id": [1, 2, 3], "n": ["a", "b"], "x": 5, "e": []},
    "s": "{\"a\": [1, 2]}", "bad": "{x", "num": " 12 ", "twice": "1 2",
    "o": {"b": [1, 2], "a": {"d": true, "c": null}}
  })";
  // @join skips the 5, and for a repeated name the last value wins: a goes from 1 to 3, and b from
  // 2 to "x" because names are compared unescaped. With preserve, repeats and their spelling stay.
  // @group makes as many rows as the longest column, three here; the shorter n is absent from the
  // last row, and x and e add nothing. For @pretty, [1, 2] is six characters long, so it fits in
  // width 6 and breaks at 5.
  ExpectAll(json, {
                      {"parts|@join", true, R"({"a":3,"b":"x","c":[1]})"},
                      {"parts|@join:{\"preserve\":true}", true, R"({"a":1,"b":2,"a":3,"c":[1],"\u0062":"x"})"},
                      {"parts|@join|a", true, "3"},
                      {"cols|@join", true, R"({"id": [1, 2, 3], "n": ["a", "b"], "x": 5, "e": []})"},
                      {"s|@join", false, ""},
                      {"parts.#(a)#|@join", true, R"({"a":3,"b":2})"},
                      {"cols|@group", true, R"([{"id":1,"n":"a"},{"id":2,"n":"b"},{"id":3}])"},
                      {"parts|@group", false, ""},
                      {"!{}|@group", true, "[]"},
                      {"o.a|@tostr", true, R"({"d": true, "c": null})"},
                      {"s|@fromstr|a.1", true, "2"},
                      {"num|@fromstr", true, "12"},
                      {"bad|@fromstr", false, ""},
                      {"twice|@fromstr", false, ""},
                      {"o|@fromstr", false, ""},
                      {"o.a|@tostr|@fromstr", true, R"({"d": true, "c": null})"},
                      {"o|@pretty:{\"sortKeys\":true}", true,
                       "{\n  \"a\": {\n    \"c\": null,\n    \"d\": true\n  },\n  \"b\": [1, 2]\n}"},
                      {"o|@pretty:{\"indent\":\"\\t\",\"prefix\":\"> \"}", true,
                       "> {\n> \t\"b\": [1, 2],\n> \t\"a\": {\n> \t\t\"d\": true,\n> \t\t\"c\": null\n> \t}\n> }"},
                      {"o.b|@pretty:{\"width\":5}", true, "[\n  1,\n  2\n]"},
                      {"o.b|@pretty:{\"width\":6}", true, "[1, 2]"},
                      {"o.b|@pretty:{\"width\":\"6\"}", true, "[1, 2]"},
                      {"o.a.d|@pretty", true, "true"},
                      {"s|@pretty", true, R"({"a": [1, 2]})"},
                      {"s|@ugly|@tostr|@fromstr", true, R"({"a": [1, 2]})"},
                      {"o|@ugly", true, R"({"b":[1,2],"a":{"d":true,"c":null}})"},
                      {"!\" a b \"|@ugly", true, " a b "},
                      {"o.b|@flatten:{\"deep\":true}", true, "[1,2]"},
                  });
}

TEST(PathModifiers, PrettyOptionsShareTheStandardLayout) {
  const std::string text = R"({"a":[1,[2,3],{"b":"x"}],"c":{}})";
  // Indent's result is one character longer than what @pretty gives, so the last character is cut
  // off before comparing.
  EXPECT_EQ(Get(text, "@pretty").Raw(), Indent(text).substr(0, Indent(text).size() - 1));
  EXPECT_EQ(Get(text, R"(@pretty:{"indent":"  ","prefix":"","width":80})").Raw(), Get(text, "@pretty").Raw());
}

struct ErrorCase {
  std::string path;
  // Counts characters from 1, so 0 is free to serve as the mark.
  size_t column;  // 0: well formed
  std::string expected;
};

// An unclosed bracket is reported where the closing one was expected, and the message names the
// opening one: in documents.#(id=="x" the path ends after column 19, so the error is at 20 and
// points back to 12. A bad literal or option is reported at its start, not at the byte that breaks
// it. Columns count characters: "ünï.#(a" is nine bytes but seven characters, hence 8. Inside
// nested queries they still count from the start of the whole path.
TEST(CheckPath, SaysWhereAndWhat) {
  const std::string modifiers = "a modifier name (this, reverse, keys, values, flatten, pretty, ugly, valid, join, "
                                "tostr, fromstr, group)";
  const std::vector<ErrorCase> cases = {
      {R"(documents.#(id=="x")", 20, "')' to close the '(' at column 12"},
      {"[id,count", 10, "']' to close the '[' at column 1"},
      {"documents.#(book>1]#", 19, "')' to close the '(' at column 12"},
      {"{a,[b}", 6, "']' to close the '[' at column 4"},
      {R"(a.#(b=="x)#)", 12, "'\"' to close the quote at column 8"},
      {"documents.#(book>1)x", 20, "'.', '|' or the end of the path after the query"},
      {"[a,b]c", 6, "'.', '|' or the end of the path after the multipath"},
      {"id.", 4, "a path after '.'"},
      {"documents|", 11, "a path after '|'"},
      {"a.#(b.)", 7, "a path after '.'"},
      {"@this:{", 7, "a JSON value as the modifier's option"},
      {"@pretty:{\"indent\":}", 9, "a JSON value as the modifier's option"},
      {"@this:x", 7, "a JSON value as the modifier's option"},
      {"@unknown", 2, modifiers},
      {"a|@", 4, modifiers},
      {"!tru", 2, "a JSON value after '!'"},
      {"!", 2, "a JSON value after '!'"},
      {"[a,!{\"x\":}]", 5, "a JSON value after '!'"},
      {"!truex", 2, "a JSON value after '!'"},
      {"!1x", 3, "'.', '|' or the end of the path after the literal"},
      {"@reverse:[1]x", 13, "'.', '|' or the end of the path after the modifier"},
      {"fl.#(==~maybe)#", 8, "~true, ~false, ~null or ~*"},
      {R"(a.#(b=="x" y))", 11, "the end of the query after the quoted value"},
      {R"({"a" b})", 6, "':' after the member name"},
      {R"({"",a})", 4, "':' after the member name"},
      {R"({"a":})", 6, "a path after ':'"},
      {R"({"a)", 4, "'\"' to close the quote at column 2"},
      {"ünï.#(a", 8, "')' to close the '(' at column 6"},
      {"..|", 4, "a path after '|'"},
      {"...", 4, "a path after '.'"},
      {"a.#(b.[c.#(d==1)#,e].@bogus)", 23, modifiers},
      // Well formed, whether or not they find anything.
      {"", 0, ""},
      {"..", 0, ""},
      {"..|@this", 0, ""},
      {"a..b", 0, ""},
      {"a.#(b==)", 0, ""},
      {"a.#(b==x y)#", 0, ""},
      {"#", 0, ""},
      {"\\@unknown", 0, ""},
      {"a\\", 0, ""},
      {"#x.(y", 0, ""},
      {R"(documents.#(id%"bd6261f1*")#)", 0, ""},
      {"fl.#(==~*)", 0, ""},
      {"{\"a\":b,c.d,!1}", 0, ""},
      {"@pretty:{\"indent\":\"  \"}|@flatten:{\"deep\":true}", 0, ""},
  };
  for (const ErrorCase& c : cases) {
    std::optional<PathError> e = CheckPath(c.path);
    EXPECT_EQ(e.has_value(), c.column != 0) << c.path;
    // A well-formed case has no error to describe, and e must not be read when it is empty.
    if (!e || c.column == 0) continue;
    EXPECT_EQ(e->Describe(c.path), "column " + std::to_string(c.column) + ": expected " + c.expected) << c.path;
    // The offset may equal the size, since an error can lie at the very end: for "id." it is 3,
    // shown as column 4.
    EXPECT_LE(e->offset, c.path.size()) << c.path;
  }
}

// The first path would find id by itself, yet one malformed member voids the whole multipath.
TEST(CheckPath, MalformedPathsYieldNothing) {
  // A member of a multipath that breaks the syntax no longer drops out silently.
  for (const char* path : {"[id,@bogus]", "{id,\"x\"}", "[id,fl.#(==~maybe)#]", "id|!tru"}) {
    EXPECT_FALSE(Get(kRecords, path).Exists()) << path;
    // The same path applied to a Result already in hand must be refused as well.
    EXPECT_FALSE(Get(kRecords, "").Get(path).Exists()) << path;
  }
}

// Every bracket is closed and every name is present, so depth is the one thing to object to: 1000
// nested queries against a limit of 400.
TEST(CheckPath, NestingIsBounded) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "a.#(";
  deep += "b";
  for (int i = 0; i < 1000; ++i) deep += ")";
  std::optional<PathError> e = CheckPath(deep);
  ASSERT_TRUE(e.has_value());
  // Looks for the limit within the message, leaving the rest of its wording free to change.
  EXPECT_NE(e->expected.find("at most 400 levels"), std::string::npos) << e->expected;
}

}  // namespace
}  // namespace json
