#include "json/indent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json/scan_level.h"

namespace json {
namespace {

struct IndentCase {
  const char* name;
  std::string input;
  std::string want;
};

class IndentTest : public testing::TestWithParam<IndentCase> {};

// The layout of a text fed to an IndentStream in pieces of `piece` bytes, the first `first` long.
std::string Streamed(const std::string& text, size_t first, size_t piece) {
  std::string out;
  IndentStream stream([&out](std::string_view bytes) { out.append(bytes); });
  stream.Feed(std::string_view(text).substr(0, first));
  for (size_t at = first; at < text.size(); at += piece) stream.Feed(std::string_view(text).substr(at, piece));
  stream.Finish();
  return out;
}

// Runs body once at each scan level this build and CPU offer, naming the level on failure.
template <class Body>
void AtEveryLevel(const Body& body) {
  const ScanLevel started = ActiveScanLevel();
  for (ScanLevel level : AvailableScanLevels()) {
    ASSERT_TRUE(UseScanLevel(level));
    SCOPED_TRACE(ScanLevelName(level));
    body();
  }
  UseScanLevel(started);
}

TEST_P(IndentTest, Layout) {
  const IndentCase& c = GetParam();
  AtEveryLevel([&] {
    std::string got = Indent(c.input);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(Indent(got), got) << "indenting indented text changed it";
  });
  // The general steps, which options take, lay out the defaults as the faster ways do.
  EXPECT_EQ(indent_internal::GeneralLayout(c.input), c.want);
}

// However the text arrives, the layout is the one of the whole text.
TEST_P(IndentTest, StreamedLayout) {
  const IndentCase& c = GetParam();
  for (size_t first = 0; first <= c.input.size(); ++first) {
    ASSERT_EQ(Streamed(c.input, first, c.input.size()), c.want) << "split at " << first;
  }
  for (size_t piece : {1, 2, 3, 7}) ASSERT_EQ(Streamed(c.input, 0, piece), c.want) << "pieces of " << piece;
}

// A member whose key is n characters long (quotes excluded).
std::string Key(size_t n) { return "\"" + std::string(n, 'k') + "\""; }

// A one-line array of strings whose one-line form is exactly n characters long (n >= 4).
std::string ArrayOfLength(size_t n) { return "[\"" + std::string(n - 4, 'x') + "\"]"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, IndentTest,
    testing::Values(
        IndentCase{"ObjectWithArrayAndObject", R"({"a":[1,2,3],"b":{"c":"d"}})",
                   "{\n  \"a\": [1, 2, 3],\n  \"b\": {\n    \"c\": \"d\"\n  }\n}\n"},
        IndentCase{"Empty", "", ""},
        IndentCase{"OnlyWhiteSpace", " \n\t ", ""},
        IndentCase{"NoValueAtAll", "Bad <b>", ""},
        IndentCase{"EmptyContainers", R"({"a":{},"b":[ ],"c":{ }})", "{\n  \"a\": {},\n  \"b\": [],\n  \"c\": {}\n}\n"},
        IndentCase{"TopLevelEmpty", "[]", "[]\n"},
        IndentCase{"StringsAndNumbersCopiedAsWritten", R"({"s":"A\u0026\"B","n":1.50E+3,"m":-0})",
                   "{\n  \"s\": \"A\\u0026\\\"B\",\n  \"n\": 1.50E+3,\n  \"m\": -0\n}\n"},
        IndentCase{"Words", "[true,false,null]", "[true, false, null]\n"},
        IndentCase{"ScalarAlone", "  42 ", "42\n"},
        IndentCase{"MembersKeepOrder", R"({"z":1,"a":2})", "{\n  \"z\": 1,\n  \"a\": 2\n}\n"},
        IndentCase{"NestedOneLineArrays", "[[1,2],[],[3]]", "[[1, 2], [], [3]]\n"},
        IndentCase{"ArrayHoldingObjectIsMultiLine", R"([1,{"a":1}])", "[\n  1,\n  {\n    \"a\": 1\n  }\n]\n"},
        IndentCase{"ObjectDeepInsideArray", R"([[{"a":1}]])", "[\n  [\n    {\n      \"a\": 1\n    }\n  ]\n]\n"},
        IndentCase{"TopLevelArrayOf80Fits", ArrayOfLength(80), ArrayOfLength(80) + "\n"},
        IndentCase{"TopLevelArrayOf81Breaks", ArrayOfLength(81),
                   "[\n  \"" + std::string(77, 'x') + "\"\n]\n"},
        // "  " + key + ": " + array is the member line; it may be 79 characters long.
        IndentCase{"MemberLineOf79Fits", "{" + Key(10) + ":" + ArrayOfLength(63) + "}",
                   "{\n  " + Key(10) + ": " + ArrayOfLength(63) + "\n}\n"},
        IndentCase{"MemberLineOf80Breaks", "{" + Key(10) + ":" + ArrayOfLength(64) + "}",
                   "{\n  " + Key(10) + ": [\n    \"" + std::string(60, 'x') + "\"\n  ]\n}\n"},
        // Room 4 still tries the one-line form; room 3 does not, even for a short array.
        IndentCase{"RoomOfFourTried", "{" + Key(69) + ":[1]}", "{\n  " + Key(69) + ": [1]\n}\n"},
        IndentCase{"RoomOfThreeNotTried", "{" + Key(70) + ":[1]}", "{\n  " + Key(70) + ": [\n    1\n  ]\n}\n"},
        // The first element of a multi-line array counts the line break in front of it, the
        // later ones do not: a 78-character array fits only in second place.
        IndentCase{"LineBreakCountedForFirstElementOnly",
                   "[" + ArrayOfLength(78) + "," + ArrayOfLength(78) + ",{}]",
                   "[\n  [\n    \"" + std::string(74, 'x') + "\"\n  ],\n  " + ArrayOfLength(78) + ",\n  {}\n]\n"},
        IndentCase{"BytesBeforeValuePassedOver", "Bad <b>{\"a\":1}</b>", "{\n  \"a\": 1\n}\n"},
        IndentCase{"TextAfterValueIgnored", "{\"a\":1} {\"b\":2}", "{\n  \"a\": 1\n}\n"},
        IndentCase{"TruncatedIsClosed", R"({"a":[1,2)", "{\n  \"a\": [1, 2]\n}\n"},
        IndentCase{"TruncatedAfterAComma", R"({"a":[1,)", "{\n  \"a\": [1]\n}\n"},
        IndentCase{"StrayLetterAfterAComma", "[1,x]", "[1]\n"},
        IndentCase{"UnterminatedStringIsClosed", R"(["ab\)", "[\"ab\"]\n"},
        IndentCase{"MemberWithoutValue", R"({"a":1,"b"})", "{\n  \"a\": 1,\n  \"b\": null\n}\n"},
        IndentCase{"NumberUpToDelimiter", "[12x,3]", "[12x, 3]\n"},
        IndentCase{"NumberEndingInBracketThenArray", "[0[:[]]", "[0[, []]\n"},
        IndentCase{"LongWordOnOneLineAsItsWord", "[t" + std::string(100, 'x') + ",1]", "[true, 1]\n"},
        // Odd members and elements: whatever stands where a name, a colon or a value is due.
        IndentCase{"NameWithoutColon", R"({"a" "b","c"1})", "{\n  \"a\": \"b\",\n  \"c\": 1\n}\n"},
        IndentCase{"MissingValueTakesTheNextString", R"({"a":,"b":2})", "{\n  \"a\": \"b\"\n}\n"},
        IndentCase{"DoubledCommas", R"({"a":1,,"b":[1,,2]})", "{\n  \"a\": 1,\n  \"b\": [1, 2]\n}\n"},
        IndentCase{"NumberWhereNameIsDue", R"({"a":{1:2,"b":3}})", "{\n  \"a\": {\n    \"b\": 3\n  }\n}\n"},
        IndentCase{"StrayLettersAsValues", R"({"a":x,"b":y1})", "{\n  \"a\": \"b\"\n}\n"},
        IndentCase{"ElementsWithoutCommas", R"([1 2 "x"  true])", "[1, 2, \"x\", true]\n"},
        IndentCase{"WordsByTheirFirstLetter", R"({"a":tx,"b":fy,"c":nz})",
                   "{\n  \"a\": true,\n  \"b\": false,\n  \"c\": null\n}\n"},
        IndentCase{"BytesAfterStringValue", R"({"a":"b"c,"d":1})", "{\n  \"a\": \"b\",\n  \"d\": 1\n}\n"},
        IndentCase{"QuoteInsideNumber", R"([1"a",2])", "[1\"a\", 2]\n"},
        IndentCase{"EmptyObjectsAtDepth", R"({"a":{"b":{}},"c":{ }})",
                   "{\n  \"a\": {\n    \"b\": {}\n  },\n  \"c\": {}\n}\n"},
        IndentCase{"BackslashesBeforeClosingQuotes", R"({"a":"x\\","b":"y\\\"z"})",
                   "{\n  \"a\": \"x\\\\\",\n  \"b\": \"y\\\\\\\"z\"\n}\n"},
        IndentCase{"NumberRunningIntoBracket", R"({"a":-,"b":0[1]})", "{\n  \"a\": -,\n  \"b\": 0[1\n}\n"},
        IndentCase{"EndsAfterName", R"({"a")", "{\n  \"a\": null\n}\n"},
        IndentCase{"EndsAfterColon", R"({"a":)", "{\n  \"a\": null\n}\n"},
        IndentCase{"EndsInNumber", R"({"a":1)", "{\n  \"a\": 1\n}\n"},
        IndentCase{"EndsInString", R"({"a":"x)", "{\n  \"a\": \"x\"\n}\n"},
        IndentCase{"EndsInOpenedObject", R"([{"a":1},{)", "[\n  {\n    \"a\": 1\n  },\n  {}\n]\n"}),
    [](const testing::TestParamInfo<IndentCase>& info) { return info.param.name; });

// Names, escapes, numbers, words and containers at every offset around the 64-byte blocks in
// which the text is classified, written compactly and with white space around every token, give
// the same layout at every scan level, however the text arrives.
TEST(IndentBlocks, TokensAcrossBlockBoundaries) {
  AtEveryLevel([] {
    for (size_t pad = 0; pad < 140; ++pad) {
      const std::string name = "\"" + std::string(pad, 'p') + "\"";
      const std::string compact = "{" + name + R"(:"a\"b\\","n":-12.5e3,"w":true,"e":{},"x":["\\\"",1],)" +
                                  R"("o":{"k":"v\\\\"}})";
      std::string spaced;
      for (char c : compact) spaced += std::string(c == ',' || c == ':' ? " \n" : "") + c + (c == '{' ? "\t " : "");
      const std::string want = "{\n  " + name + R"(: "a\"b\\",
  "n": -12.5e3,
  "w": true,
  "e": {},
  "x": ["\\\"", 1],
  "o": {
    "k": "v\\\\"
  }
}
)";
      for (const std::string& text : {compact, spaced}) {
        ASSERT_EQ(Indent(text), want) << text;
        for (size_t first = 0; first <= text.size(); first += 7) {
          ASSERT_EQ(Streamed(text, first, 5), want) << "split at " << first << ": " << text;
        }
      }
    }
  });
}

// A member whose array holds arrays and words is on one line exactly when that line has at most
// 79 characters; words count as they are written, not as they stand.
TEST(IndentBlocks, NestedArraysOnOneLineWhenTheyFit) {
  AtEveryLevel([] {
    for (size_t name = 45; name <= 55; ++name) {
      const std::string text = "{" + Key(name) + R"(:[[1,"ab"],[ ],[tttttttttt], fffffffffff]})";
      const std::string one_line = R"([[1, "ab"], [], [true], false])";
      const bool fits = 2 + (name + 2) + 2 + one_line.size() <= 79;
      const std::string want = "{\n  " + Key(name) + ": " +
                               (fits ? one_line : "[\n    [1, \"ab\"],\n    [],\n    [true],\n    false\n  ]") +
                               "\n}\n";
      ASSERT_EQ(Indent(text), want) << name;
      for (size_t first = 0; first <= text.size(); first += 3) ASSERT_EQ(Streamed(text, first, 4), want) << first;
    }
  });
}

// Streamed in pieces, a text many times the piece size comes out as the whole layout, with
// no piece held much beyond the piece size.
TEST(IndentTo, PiecesJoinToTheWholeLayout) {
  std::string text = "{\"documents\":[";
  for (int i = 0; i < 20000; ++i) {
    if (i) text += ",";
    text.append(R"({"id":")").append(std::to_string(i));
    text.append(R"(","lots":[1,2],"parties":[{"name":"O\"BRIEN"}],"remarks":")");
    text.append(i % 97, 'r').append("\"}");
  }
  text += "]}";
  std::string joined;
  size_t pieces = 0, largest = 0;
  IndentTo(text, [&](std::string_view piece) {
    joined.append(piece);
    ++pieces;
    largest = std::max(largest, piece.size());
  });
  EXPECT_EQ(joined, Indent(text));
  EXPECT_GT(pieces, 10u);
  EXPECT_LT(largest, 80u * 1024);
}

// Long compact texts are laid out from the marks of whole blocks, and whatever that loop does
// not expect is left to the general steps: each fragment, standing as a value and as a member
// after text long enough for the loop to be running, at every offset around a block, gives the
// layout of the general steps alone (indent_internal::GeneralLayout, as options lay it out) at
// every scan level.
TEST(IndentBlocks, FragmentsInLongTextsAsTheGeneralSteps) {
  const std::vector<std::string> values = {
      R"([1,,2])", R"([,1])", R"([1,])", R"([[1][2]])", R"([1,{"a":1}])", R"([[1,2],{"b":[]}])",
      R"({"a" "b"})", R"({"a":,"b":1})", R"({"a":1,})", R"({1:2,"b":3})", R"({"a"})", R"({"a":1:2})",
      R"(["x"y,2])", R"([1"a",2])", R"([12x,3])", R"([0[:[]]])", R"(tx)", R"(fals)", R"(nul)",
      R"([t,f,n,true])", R"([tttttttttttttttt,fffffffffff])", R"("a\"b\\")", R"("\\\\\"")",
      R"({"k\"":"v\\"})", R"([ ])", R"({ })", R"([1, 2])", R"({"a": 1})", "[1,\n2]", "{\"a\":\t1}",
      R"([})", R"({])", R"([1}])", R"([[[[[[[[[[]]]]]]]]]])", "[\"" + std::string(81, 'a') + "\"]",
      R"([1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30])",
      "[\"" + std::string(300, 's') + "\",1]", "{\"" + std::string(200, 'k') + "\":[1]}",
      std::string(600, '[') + std::string(600, ']'),
      "{\"d\":" + std::string(520, '[') + "1" + std::string(520, ']') + "}",
      R"(-)", R"(1e)", R"("\u00e9")", "\"a\xff\"", "x", ":", "\\\"a\\\"", R"([[1,"x"],[true],[]])",
      // Arrays on a line with no room left, which are not tried on one line.
      "{\"" + std::string(76, 'k') + "\":[x]}", "{\"" + std::string(76, 'k') + "\":[,1]}",
      "{\"" + std::string(76, 'k') + "\":[[],1]}",
      // A comma before bytes that begin no value: its ", " is not written, so "[1, 2]" fits in a
      // room of 6 or 7, which these names leave as a value and as a member.
      "{\"" + std::string(60, 'k') + "\":[1,2,A]}", "{\"" + std::string(61, 'k') + "\":[1,2,A]}",
      "{\"" + std::string(62, 'k') + "\":[1,2,A]}", "{\"" + std::string(63, 'k') + "\":[1,2,A]}"};
  AtEveryLevel([&] {
    for (const std::string& value : values) {
      for (size_t pad = 0; pad < 70; pad += 3) {
        const std::string lead = R"({"id":")" + std::string(pad, 'p') + R"(","list":[{"a":1,"b":[1,2],"c":{}},)";
        const std::string tail = R"(,{"z":[3]}],"t":")" + std::string(200, 't') + "\"}";
        for (const std::string& text : {lead + value + tail, lead + R"({"m":)" + value + ",\"n\":2}" + tail}) {
          const std::string want = indent_internal::GeneralLayout(text);
          ASSERT_EQ(Indent(text), want) << text;
          ASSERT_EQ(Streamed(text, pad, 61), want) << text;
        }
      }
    }
  });
}

// Laid out on two threads in parts taken in turn, each taken up just past an element shaped as
// the first one after the first part, a text comes out as on one: with the fragments above
// (text that is not JSON among them) before, at and after the places where parts begin, in
// parts of several sizes.
TEST(IndentBlocks, PartsOnTwoThreadsAsOne) {
  const size_t split_from = indent_internal::g_split_from, segment = indent_internal::g_segment;
  indent_internal::g_split_from = 0;
  const std::vector<std::string> values = {
      R"({"a":1})", R"([1,{"a":[2,3]}])", R"("x],{")", R"([1,,2])", R"({"a" "b"})", R"([})", R"({])",
      R"(]])", R"([[)", R"("\"},{")", "\"", std::string(600, '[') + std::string(600, ']'),
      R"([[1,2],[3]])", "[\"" + std::string(90, 'a') + "\"]", R"(1e)", "x", "{\"k\":\n [1,\n 2]}",
      R"({"a":[1,2]},{"a":[3]})", R"({"a":{"a":1},"b":[{"a":2},{"a":3}]})"};
  AtEveryLevel([&] {
    for (const size_t part : {20, 64, 150}) {
      indent_internal::g_segment = part;
      for (const std::string& value : values) {
        for (int k = 0; k <= 8; ++k) {
          std::string text = R"({"id":"b","list":[)";
          for (int n = 0; n < k; ++n) text += n % 3 == 2 ? R"({"a":[1,2],"s":"],{"},)" : R"({"a": 5, "b":[]},)";
          text += value;
          for (int n = k; n < 8; ++n) text += n % 2 ? R"(,{"b":{"c":"]"},"d":[[4]]})" : R"(,{"a":{"c":"]"}})";
          text += R"(],"t":"x"})";
          const std::string want = indent_internal::GeneralLayout(text);
          ASSERT_EQ(Indent(text), want) << part << " " << text;
          std::string streamed;
          IndentTo(text, [&](std::string_view piece) { streamed.append(piece); });
          ASSERT_EQ(streamed, want) << part << " " << text;
        }
      }
    }
  });
  indent_internal::g_split_from = split_from;
  indent_internal::g_segment = segment;
}

TEST(IndentDeep, HundredThousandLevelsWithoutOverflow) {
  const size_t depth = 100000;
  std::string text = std::string(depth, '[') + std::string(depth, ']');
  std::string got = Indent(text);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), '\n');
  EXPECT_LT(got.size(), 2 * 1024 * 1024u) << "deep levels must not be indented without bound";
  EXPECT_EQ(Indent(got), got);

  std::string objects;
  for (size_t i = 0; i < depth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(depth, '}');
  std::string indented = Indent(objects);
  EXPECT_EQ(Indent(indented), indented);
}

// A batch file as an export answer brings it, and nesting deeper than is indented, in the
// pieces a transfer hands on.
TEST(IndentStreamTest, LargeTextsInPiecesAsWhole) {
  std::string batch = R"({"id":"b1","name":"n \"q\" \\","documents":[)";
  for (int i = 0; i < 2000; ++i) {
    batch += std::string(i ? "," : "") + R"({"id":"d)" + std::to_string(i) + R"(","json":{"grantors":["A","B"],)" +
             R"("book":)" + std::to_string(i * 7) + R"(,"pages":[)" + std::string(i % 40 * 3, ' ') + R"(1, 2,3],)" +
             R"("legal":")" + std::string(i % 90, 'x') + R"(","nested":[[],[{}],[1,[2,[3]]]]},"tags":[]})";
  }
  batch += R"(],"meta":{"n":2000}})";
  const std::string deep = std::string(2000, '[') + "1" + std::string(2000, ']');
  for (const std::string& text : {batch, deep}) {
    for (size_t piece : {1000, 4096, 65536}) EXPECT_EQ(Streamed(text, 0, piece), Indent(text)) << piece;
  }
}

}  // namespace
}  // namespace json
