/*
 * Checks the canonical encoder, the member sort and the validity check against literal texts and
 * against one another. Four tables of cases feed one parameterised test that encodes each input
 * and then its own output. Separate tests cover nesting limits, a text of megabytes and broken
 * UTF-8. Valid, AppendCanonical and AppendSortedMembers are also compared on the same texts, so a
 * grammar change made in just one of them shows up here.
 */
#include "json/reencode.h"

#include <gtest/gtest.h>

#include <string>

#include "json/encode.h"
#include "json/path.h"

namespace json {
namespace {

struct ReencodeCase {
  std::string input;
  std::string want;
};

class ReencodeTest : public testing::TestWithParam<ReencodeCase> {};

TEST_P(ReencodeTest, CanonicalForm) {
  const ReencodeCase& c = GetParam();
  std::string got = Reencode(c.input);
  EXPECT_EQ(got, c.want) << c.input;
  // Each wanted text must be a fixed point as well: 1e21 alone gives a 1 and 21 zeros, which is an
  // integer literal and so stays as written the second time.
  EXPECT_EQ(Reencode(got), got) << "re-encoding is not stable";
}

// Text after the first value, such as the word tail, is ignored. Byte order puts B (0x42) before _
// (0x5F), a (0x61) and é (first byte 0xC3), and an escaped name sorts by its decoded form.
INSTANTIATE_TEST_SUITE_P(
    Structure, ReencodeTest,
    testing::Values(ReencodeCase{R"( { "page" : "34", "book":"12", "parties":[{"name":"S", "age":3}] } tail)",
                                 R"({"book":"12","page":"34","parties":[{"age":3,"name":"S"}]})"},
                    ReencodeCase{R"({"b":1,"a":2,"b":3})", R"({"a":2,"b":3})"},
                    ReencodeCase{R"({"a":1,"a":{"x":1}})", R"({"a":{"x":1}})"},
                    ReencodeCase{R"({"B":1,"a":2,"_":3,"é":4,"ab":5})", R"({"B":1,"_":3,"a":2,"ab":5,"é":4})"},
                    ReencodeCase{R"({"\u0062":1,"a":2})", R"({"a":2,"b":1})"},
                    ReencodeCase{"[ ]", "[]"}, ReencodeCase{"{ }", "{}"}, ReencodeCase{" true", "true"},
                    ReencodeCase{"null", "null"}));

INSTANTIATE_TEST_SUITE_P(
    Strings, ReencodeTest,
    testing::Values(ReencodeCase{R"(["A&B<c>"])", R"(["A\u0026B\u003cc\u003e"])"},
                    ReencodeCase{R"(["\/\b\f\n\r\t\u0001\u001F"])", R"(["/\u0008\u000c\n\r\t\u0001\u001f"])"},
                    ReencodeCase{R"(["\u00e9\ud83d\ude00", "\ud800x"])", "[\"é😀\",\"\xEF\xBF\xBDx\"]"},
                    ReencodeCase{"\"a&b\"", R"("a\u0026b")"}));

// The same literal differs by place: 1e21 is 1e+21 in an array but plain decimal alone.
// 12345678901234567890.5 has a fraction, so it goes through a double and keeps 17 digits padded
// with zeros, while integer literals keep every digit.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReencodeTest,
    testing::Values(ReencodeCase{"[1.0, 1.50, -0.0, 0, -0, 1E2]", "[1,1.5,-0,0,-0,100]"},
                    ReencodeCase{"[1e21, 1e20, 1.5e21, 123456789e13]", "[1e+21,100000000000000000000,1.5e+21,1.23456789e+21]"},
                    ReencodeCase{"[1e-7, 1.5e-7, 0.000001, 1e-300, -2e-9]", "[1e-7,1.5e-7,0.000001,1e-300,-2e-9]"},
                    ReencodeCase{"[0.1, 0.30000000000000004, 3.14159]", "[0.1,0.30000000000000004,3.14159]"},
                    // Integer literals are kept exact, beyond 2^53 too.
                    ReencodeCase{"[9007199254740993, -12345678901234567890123]", "[9007199254740993,-12345678901234567890123]"},
                    ReencodeCase{"[12345678901234567890.5, 5e-324]", "[12345678901234567000,5e-324]"},
                    ReencodeCase{"1.7976931348623157e308", "17976931348623157" + std::string(292, '0')},
                    ReencodeCase{"-2.5e-5", "-0.000025"},
                    ReencodeCase{"1e21", "1000000000000000000000"}, ReencodeCase{"1e-7", "0.0000001"},
                    ReencodeCase{"[1e-400]", "[0]"},
                    // Beyond the range of a double: kept as written, the rest decoded as usual.
                    ReencodeCase{R"({"b":1e999,"a":[-1E+400, 2.50],"c":1e400})", R"({"a":[-1E+400,2.5],"b":1e999,"c":1e400})"},
                    ReencodeCase{" -1e999 ", "-1e999"}));

// Trailing text is no error in itself, but a token must end cleanly: truex and 1.5.2 are refused
// whole. A literal beyond the range of a double must still be well formed, hence [1e999.5].
INSTANTIATE_TEST_SUITE_P(
    NotJson, ReencodeTest,
    testing::Values(ReencodeCase{"", "null"}, ReencodeCase{"  ", "null"}, ReencodeCase{"{", "null"},
                    ReencodeCase{"[1,]", "null"}, ReencodeCase{"[,1]", "null"}, ReencodeCase{R"({"a" 1})", "null"},
                    ReencodeCase{R"({"a":1,})", "null"}, ReencodeCase{"{a:1}", "null"}, ReencodeCase{"tru", "null"},
                    ReencodeCase{"01", "null"}, ReencodeCase{"truex", "null"}, ReencodeCase{"1.5.2", "null"}, ReencodeCase{"1.", "null"}, ReencodeCase{"-", "null"},
                    ReencodeCase{".5", "null"}, ReencodeCase{"1e", "null"}, ReencodeCase{R"(["\x"])", "null"},
                    ReencodeCase{R"(["\u12"])", "null"}, ReencodeCase{"[\"a\nb\"]", "null"},
                    ReencodeCase{"[\"unterminated]", "null"}, ReencodeCase{"[1e999.5]", "null"},
                    ReencodeCase{"[1}", "null"}, ReencodeCase{"<html>", "null"}));

// A large object with few members, like a batch file, is reordered without a second copy.
TEST(Reencode, LargeObjectReorderedInPlace) {
  std::string big(2 << 20, 'x');
  std::string text = R"({"name":"n","documents":[")" + big + R"("],"id":1,"name":"last","a":{"d":1,"c":2}})";
  EXPECT_EQ(Reencode(text), R"({"a":{"c":2,"d":1},"documents":[")" + big + R"("],"id":1,"name":"last"})");
}

TEST(Reencode, InvalidUtf8BecomesEscapedReplacement) {
  EXPECT_EQ(Reencode("[\"\xe2\x80\xa8\xff\xc3(\"]"), R"(["\u2028\ufffd\ufffd("])");
}

TEST(Reencode, DeepNesting) {
  const size_t depth = 10000;
  std::string arrays = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_EQ(Reencode(arrays), arrays);
  std::string objects;
  for (size_t i = 0; i < depth; ++i) objects += "{\"b\":0,\"a\":";
  objects.append("1").append(depth, '}');
  std::string got = Reencode(objects);
  EXPECT_EQ(got.substr(0, 10), "{\"a\":{\"a\":");
  // Swapping the two members at each level moves bytes without adding or dropping any, so the size
  // must match exactly.
  EXPECT_EQ(got.size(), objects.size());
  // Deeper than the decoder accepts, or never closed: not JSON.
  EXPECT_EQ(Reencode("[" + arrays + "]"), "null");
  EXPECT_EQ(Reencode(std::string(100000, '[') + std::string(100000, ']')), "null");
  EXPECT_EQ(Reencode(std::string(100, '[')), "null");
}

TEST(Reencode, AutocompleteListKeepsNonEmptyObjectsSorted) {
  std::string body = R"([{"value":"Oak Grove","id":17,"type":"city"},{},"s",[1]])";
  EXPECT_EQ(Reencode(Get(body, "#(*)#").Raw()), R"([{"id":17,"type":"city","value":"Oak Grove"}])");
}

TEST(SortedMembers, OrdersEveryObjectAndCopiesTokensAsTheyStand) {
  struct Case {
    std::string input;
    int max_depth;
    std::string want;
  };
  // In the depth cases the outer value is 0 deep. With a limit of 1, the object under b is still
  // sorted, but the one under d is 2 deep and keeps even the space after its comma.
  const Case cases[] = {
      {R"( { "b" : [ {"d":1.50, "c":"\u0041"} ], "a":null } )", 400, R"({"a":null,"b":[{"c":"\u0041","d":1.50}]})"},
      // Names are compared decoded, and equal names keep their order.
      {R"({"\u0062":1,"a":2,"b":3,"a":4})", 400, R"({"a":2,"a":4,"\u0062":1,"b":3})"},
      {R"({"é":1,"B":2,"":3,"a b":4})", 400, R"({"":3,"B":2,"a b":4,"é":1})"},
      {"[ [ ], { }, \"x\" ]", 400, R"([[],{},"x"])"},
      {" -1e999 ", 400, "-1e999"},
      // More members than are sorted one by one.
      {R"({"q":0,"p":1,"o":2,"n":3,"m":4,"l":5,"k":6,"j":7,"i":8,"h":9,"g":10,"f":11,"e":12,"d":13,"c":14,"b":15,"a":16,"a":"last"})", 400, R"({"a":16,"a":"last","b":15,"c":14,"d":13,"e":12,"f":11,"g":10,"h":9,"i":8,"j":7,"k":6,"l":5,"m":4,"n":3,"o":2,"p":1,"q":0})"},
      // Past the depth asked for, containers stand as they are.
      {R"({"b":{"d":{"z":1, "y":2}},"a":0})", 1, R"({"a":0,"b":{"d":{"z":1, "y":2}}})"},
      {R"([{"b":1,"a":2}])", 0, R"([{"b":1,"a":2}])"},
  };
  for (const Case& c : cases) {
    // The prefix shows that the result is appended, not assigned.
    std::string out = "kept:";
    EXPECT_TRUE(AppendSortedMembers(c.input, c.max_depth, &out)) << c.input;
    EXPECT_EQ(out, "kept:" + c.want) << c.input;
  }
}

// The check and the sort accept exactly the texts that the canonical form's encoder takes, and
// the sort leaves the output alone otherwise.
TEST(SortedMembers, TakesWhatIsValidAndNothingElse) {
  const std::string texts[] = {"", " ", "{", "[1,]", "[,1]", R"({"a" 1})", R"({"a":1,})", "{a:1}", "tru", "01",
                               "truex", "1.", "[\"\\x\"]", "[\"a\nb\"]", "[\"open]", "[1}", R"({"a":1} x)",
                               R"({"a":1}{})", "[1,2", std::string(5000, '[') + std::string(4999, ']'),
                               R"({"k":[1,{"b":2,"a":[true,false,null]}]})", std::string(5000, '[') + std::string(5000, ']'),
                               std::string(10001, '[') + std::string(10001, ']')};
  for (const std::string& text : texts) {
    std::string out = "kept", canonical;
    EXPECT_EQ(Valid(text), AppendCanonical(text, &canonical)) << text;
    // The limit of 400 bounds only the sorting: 5000 balanced brackets are still taken, and 10001
    // are refused for their depth.
    EXPECT_EQ(AppendSortedMembers(text, 400, &out), Valid(text)) << text;
    if (!Valid(text)) {
      EXPECT_EQ(out, "kept") << text;
    }
  }
}

TEST(Valid, WholeTextMustBeOneValue) {
  EXPECT_TRUE(Valid(R"( {"a":[1,2.5e3,"x",true,null,1e999]} )"));
  EXPECT_FALSE(Valid(R"({"a":1} x)"));
  EXPECT_FALSE(Valid(R"({"a":1}{})"));
  EXPECT_FALSE(Valid(""));
  EXPECT_FALSE(Valid("[1,2"));
  // Strings are read eight bytes at a time up to a control byte or a backslash, wherever it stands.
  const std::string plain = "0123456789abcdefghij\xc3\xa9";
  // The text is 22 bytes long, so the inserted bytes land at each offset within an eight-byte
  // step. At 21 the escape splits the two bytes of é, and the text must still pass: Valid does not
  // check UTF-8.
  for (size_t at = 0; at <= plain.size(); ++at) {
    const std::string head = "[\"" + plain.substr(0, at), tail = plain.substr(at) + "\"]";
    EXPECT_TRUE(Valid(head + tail)) << at;
    EXPECT_TRUE(Valid(head + "\\u00e9\\n" + tail)) << at;
    EXPECT_FALSE(Valid(head + "\x1f" + tail)) << at;
    EXPECT_FALSE(Valid(head + "\\q" + tail)) << at;
  }
}

}  // namespace
}  // namespace json
