/*
 * Checks path writes by comparing whole output texts, so a change in spacing, member order or
 * escaping fails as surely as a wrong value. A table drives Set through its replace, insert, pad
 * and refuse branches, and a second table fixes how each kind of Value is encoded. The remaining
 * tests chain writes: repeated Set calls on one document, reading back through Get, and Appender
 * held against the same appends done with Set.
 */
#include "json/write.h"

#include <gtest/gtest.h>

#include <string>

#include "json/indent.h"
#include "json/path.h"

namespace json {
namespace {

struct SetCase {
  // Becomes part of the test's name, so it must be unique in the table and free of spaces and
  // punctuation.
  const char* name;
  std::string json;
  std::string path;
  std::string value;  // raw JSON
  std::string want;
};

class SetTest : public testing::TestWithParam<SetCase> {};

TEST_P(SetTest, Writes) {
  const SetCase& c = GetParam();
  // Raw puts the value in byte for byte, which keeps encoding out of these cases.
  EXPECT_EQ(Set(c.json, c.path, Value::Raw(c.value)), c.want);
}

// The expected texts pin where bytes go. "{ }" becomes {"m":3 } because insertion is right after
// the bracket when there are no children, and PadSeven needs 8 - 1 = 7 nulls, a count that is no
// power of two, so the doubling copy must cut its last step short. Refused writes expect the input
// itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTest,
    testing::Values(
        SetCase{"EmptyTextStartsObject", "", "a.b", "1", R"({"a":{"b":1}})"},
        SetCase{"EmptyTextNumberMemberIsObject", "", "0", "1", R"({"0":1})"},
        SetCase{"NotJsonStartsObject", "oops", "a", "1", R"({"a":1})"},
        SetCase{"ScalarTextStartsObject", "7", "a", "1", R"({"a":1})"},
        SetCase{"MissingArrayForNumber", "", "a.2", "1", R"({"a":[null,null,1]})"},
        SetCase{"MissingArrayForAppend", "{}", "a.-1.b", "1", R"({"a":[{"b":1}]})"},
        SetCase{"NewMemberAtEnd", R"({"z":1,"a":2})", "m", "3", R"({"z":1,"a":2,"m":3})"},
        SetCase{"NewMemberInEmptyObject", "{ }", "m", "3", R"({"m":3 })"},
        SetCase{"NewMemberAfterIndentedLast", "{\n  \"a\": 1\n}", "b", "2", "{\n  \"a\": 1,\"b\":2\n}"},
        SetCase{"ReplaceInPlace", R"({ "a" : 1 , "b":2 })", "a", R"("x")", R"({ "a" : "x" , "b":2 })"},
        SetCase{"ReplaceFirstDuplicate", R"({"a":1,"a":2})", "a", "3", R"({"a":3,"a":2})"},
        SetCase{"ReplaceContainer", R"({"a":{"deep":[1]},"b":1})", "a", "0", R"({"a":0,"b":1})"},
        SetCase{"ReplaceElement", "[1,2,3]", "1", "9", "[1,9,3]"},
        SetCase{"AppendElementAtLength", "[1,2]", "2", "3", "[1,2,3]"},
        SetCase{"PadWithNull", R"({"a":[1,2]})", "a.4", "5", R"({"a":[1,2,null,null,5]})"},
        SetCase{"PadEmptyArray", R"({"a":[]})", "a.1", "5", R"({"a":[null,5]})"},
        SetCase{"PadSeven", "[0]", "8", "1", "[0,null,null,null,null,null,null,null,1]"},
        SetCase{"AppendMinusOne", R"({"l":[1]})", "l.-1", "2", R"({"l":[1,2]})"},
        SetCase{"AppendToEmpty", R"({"l":[ ]})", "l.-1", "2", R"({"l":[2 ]})"},
        SetCase{"IntoExistingElement", R"({"l":[{"a":1}]})", "l.0.b", "2", R"({"l":[{"a":1,"b":2}]})"},
        SetCase{"ScalarOnPathReplaced", R"({"a":5})", "a.b", "1", R"({"a":{"b":1}})"},
        SetCase{"NullReplacedByArrayForAppend", R"({"l":null})", "l.-1", "1", R"({"l":[1]})"},
        SetCase{"NumberOnObjectIsName", R"({"a":{}})", "a.0", "1", R"({"a":{"0":1}})"},
        SetCase{"NameOnArrayLeavesTextUnchanged", R"({"a":[1]})", "a.b", "1", R"({"a":[1]})"},
        SetCase{"EscapedDot", "{}", "a\\.b", "1", R"({"a.b":1})"},
        SetCase{"NameWithQuoteIsEscaped", "{}", "a\"b", "1", R"({"a\"b":1})"},
        SetCase{"MatchesEscapedName", R"({"a\u0062":1})", "ab", "2", R"({"a\u0062":2})"},
        SetCase{"EmptyPathUnchanged", R"({"a":1})", "", "2", R"({"a":1})"},
        SetCase{"TrailingDotUnchanged", R"({"a":1})", "a.", "2", R"({"a":1})"},
        SetCase{"EmptyNameInside", "{}", "a..b", "2", R"({"a":{"":{"b":2}}})"},
        SetCase{"HugePaddingRefused", "[]", "99999999", "1", "[]"},
        SetCase{"MalformedUnchanged", R"({"a":[1,2)", "a.-1", "3", R"({"a":[1,2)"}),
    [](const testing::TestParamInfo<SetCase>& info) { return info.param.name; });

TEST(Value, Encodings) {
  struct Case {
    Value value;
    std::string json;
  };
  const Case cases[] = {
      {Value::Text("A&B <c>"), R"("A&B <c>")"},
      {Value::Text(""), R"("")"},
      {Value::Text("\x7f~"), "\"\x7f~\""},
      {Value::Text("say \"hi\""), R"("say \"hi\"")"},
      {Value::Text("A&B\\"), R"("A\u0026B\\")"},
      {Value::Text("é<>"), R"("é\u003c\u003e")"},
      {Value::Text("line\nnext\ttab\r\x01\b\f"), R"("line\nnext\ttab\r\u0001\u0008\u000c")"},
      {Value::Text("\xe2\x80\xa8\xe2\x80\xa9"), R"("\u2028\u2029")"},
      {Value::Text("bad\xff\xc3(\xed\xa0\x80"), R"("bad\ufffd\ufffd(\ufffd\ufffd\ufffd")"},
      {Value::Strings({"A&B", "plain", ""}), R"(["A\u0026B","plain",""])"},
      {Value::Strings({}), "[]"},
      {Value::Int(-9223372036854775807 - 1), "-9223372036854775808"},
      {Value::Bool(true), "true"},
      {Value::Bool(false), "false"},
      {Value::Raw(" {\"b\" : 1} "), " {\"b\" : 1} "},
      {Value::Data(R"({"b":1,"a":[1.0,1e21,1e-7,0.000001,"<"]})"), R"({"a":[1,1e+21,1e-7,0.000001,"\u003c"],"b":1})"},
      {Value::Data("1e21"), "1000000000000000000000"},
      {Value::Data("12345678901234567890123"), "12345678901234567890123"},
      {Value::Data(""), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.json(), c.json);
}

// The query document of a search, written member by member as the query builder does.
TEST(Set, BuildsSearchQueryInWriteOrder) {
  std::string doc;
  doc = Set(doc, "queryParams.excludeRelatedDocuments", Value::Int(1));
  doc = Set(doc, "customLimit", Value::Text("2000"));
  // queryParams already exists, so this lands inside it and customLimit, though written earlier,
  // still ends up after the whole object.
  doc = Set(doc, "queryParams.tags", Value::Strings({"A", "B"}));
  doc = Set(doc, "queryParams.recordingInfos.0.book", Value::Text("12"));
  // Index 0 now exists, so the page joins the book in the same element.
  doc = Set(doc, "queryParams.recordingInfos.0.page", Value::Text("34"));
  doc = Set(doc, "queryParams.parties.0.grantorName", Value::Text("SMITH"));
  doc = Set(doc, "queryParams.parties.0.granteeName", Value::Text("JONES"));
  doc = Set(doc, "queryParams.parties.1.granteeName", Value::Text("DOE"));
  doc = Set(doc, "queryParams.subdivisions.-1.addition", Value::Text("OAK HILLS"));
  // -1 appends every time, so this makes a second element where an index of 0 would have
  // overwritten the first addition.
  doc = Set(doc, "queryParams.subdivisions.-1.addition", Value::Text("ELM"));
  EXPECT_EQ(doc,
            R"({"queryParams":{"excludeRelatedDocuments":1,"tags":["A","B"],"recordingInfos":[{"book":"12","page":"34"}],)"
            R"("parties":[{"grantorName":"SMITH","granteeName":"JONES"},{"granteeName":"DOE"}],)"
            R"("subdivisions":[{"addition":"OAK HILLS"},{"addition":"ELM"}]},"customLimit":"2000"})");
  EXPECT_EQ(Indent(Set("", "queryParams.excludeRelatedDocuments", Value::Int(1))),
            "{\n  \"queryParams\": {\n    \"excludeRelatedDocuments\": 1\n  }\n}\n");
}

TEST(Set, ReadingBackGivesTheValueWritten) {
  const char* doc = R"({"id":"x","json":{"a":[1,{"b":2}]},"l":[]})";
  // Each path is written into the original document, so the cases do not affect one another.
  // "json.a.5" pads the two-element array with three nulls, and the escaped dot makes a new member
  // named json.a beside the existing json.
  const char* paths[] = {"id", "json.a.1.b", "json.a.5", "json.c.d", "l.-1", "new.0.x", "json\\.a"};
  for (const char* path : paths) {
    std::string written = Set(doc, path, Value::Text("v&\"w"));
    std::string read_path = path;
    // Reading has to name a position: l starts empty, so the appended element is at 0.
    if (read_path == "l.-1") read_path = "l.0";
    EXPECT_EQ(Get(written, read_path).String(), "v&\"w") << path << " -> " << written;
  }
}

TEST(Appender, AppendsInPlace) {
  struct Case {
    std::string json;
    std::string path;
    std::string want;
  };
  // The null, missing and empty-text cases go through Set on the first Append and split only on
  // the second, so they cover the change from one way to the other. The empty path addresses the
  // top-level array itself.
  const Case cases[] = {
      {R"({"landvalidations":[{"id":1}]})", "landvalidations", R"({"landvalidations":[{"id":1},2,"3"]})"},
      {R"({"landvalidations":[]})", "landvalidations", R"({"landvalidations":[2,"3"]})"},
      {R"({"l": [ 1 ] , "after":true})", "l", R"({"l": [ 1,2,"3" ] , "after":true})"},
      {R"({"landvalidations":null})", "landvalidations", R"({"landvalidations":[2,"3"]})"},
      {R"({"other":1})", "landvalidations", R"({"other":1,"landvalidations":[2,"3"]})"},
      {"", "a.b", R"({"a":{"b":[2,"3"]}})"},
      {"[0]", "", R"([0,2,"3"])"},
  };
  for (const Case& c : cases) {
    Appender app(c.json, c.path);
    app.Append(Value::Int(2));
    app.Append(Value::Text("3"));
    EXPECT_EQ(app.Finish(), c.want) << c.json;
  }
  // Finish with no Append before it has no split to join and must return the text as given.
  Appender untouched(R"({"l":[1]})", "l");
  EXPECT_EQ(untouched.Finish(), R"({"l":[1]})");
}

TEST(Appender, MatchesRepeatedSet) {
  std::string by_set = R"({"landvalidations":[]})";
  // The appender takes its own copy of the text, so the writes to by_set below do not reach it.
  Appender app(by_set, "landvalidations");
  for (int i = 0; i < 50; ++i) {
    Value v = Value::Data("{\"id\":" + std::to_string(i) + ",\"b\":1,\"a\":0.5}");
    by_set = Set(by_set, "landvalidations.-1", v);
    // Set locates the array anew on each round while the appender does so once; equal results show
    // that the kept split and comma state match a fresh walk.
    app.Append(v);
  }
  EXPECT_EQ(app.Finish(), by_set);
}

}  // namespace
}  // namespace json
