#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace base {
namespace {

TEST(Utf8, SequenceLengthsAcceptOnlyWellFormedSequences) {
  struct Case {
    std::string bytes;
    size_t length;
  } cases[] = {
      {"a", 1},
      {"\x7f", 1},
      {"\xc3\xa9", 2},                // é
      {"\xe2\x82\xac", 3},            // €
      {"\xf0\x9f\x98\x80", 4},        // an emoji, past the basic plane
      {"\xf4\x8f\xbf\xbf", 4},        // U+10FFFF, the last code point
      {"\x80", 0},                    // a continuation byte alone
      {"\xc0\x80", 0},                // overlong NUL
      {"\xc1\xbf", 0},                // overlong
      {"\xe0\x80\x80", 0},            // overlong three-byte form
      {"\xed\xa0\x80", 0},            // a UTF-16 surrogate
      {"\xf0\x80\x80\x80", 0},        // overlong four-byte form
      {"\xf4\x90\x80\x80", 0},        // past U+10FFFF
      {"\xf5\x80\x80\x80", 0},        // a lead byte no sequence has
      {"\xe2\x82", 0},                // cut off by the end
      {"\xe2\x28\xac", 0},            // second byte no continuation
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8Length(c.bytes, 0), c.length) << testing::PrintToString(c.bytes);
  // The length is read at the given place, and a sequence may not run past the end.
  EXPECT_EQ(Utf8Length("ab\xc3\xa9", 2), 2u);
  EXPECT_EQ(Utf8Length(std::string_view("\xc3\xa9", 1), 0), 0u);
}

TEST(Utf8, EncodesCodePointsAndReplacesImpossibleOnes) {
  struct Case {
    uint32_t code_point;
    std::string bytes;
  } cases[] = {
      {0x41, "A"},           {0x7f, "\x7f"},         {0x80, "\xc2\x80"},
      {0x7ff, "\xdf\xbf"},   {0x800, "\xe0\xa0\x80"}, {0xffff, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"}, {0x10ffff, "\xf4\x8f\xbf\xbf"},
      {0xd800, "\xef\xbf\xbd"},      {0xdfff, "\xef\xbf\xbd"},  // surrogates
      {0x110000, "\xef\xbf\xbd"},    {0xffffffff, "\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    AppendUtf8(c.code_point, &out);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << c.code_point;
    // What is written is what the length reader accepts.
    EXPECT_EQ(Utf8Length(out, 1), c.bytes.size());
  }
}

TEST(Hex, DigitsBothWays) {
  EXPECT_EQ(HexValue('0'), 0);
  EXPECT_EQ(HexValue('9'), 9);
  EXPECT_EQ(HexValue('a'), 10);
  EXPECT_EQ(HexValue('F'), 15);
  for (char c : std::string("gG/:@`\0 ", 8)) EXPECT_EQ(HexValue(c), -1) << c;

  std::string out;
  AppendHex(0x1f, 4, &out);
  AppendHex(0xab, 2, &out);
  AppendHex(0x1234, 2, &out);  // only the lowest digits
  AppendHex(0xab, 2, &out, true);
  EXPECT_EQ(out, "001fab34AB");

  struct Case {
    std::string text;
    size_t pos;
    int digits;
    std::optional<uint32_t> value;
  } cases[] = {
      {"00e9", 0, 4, 0xe9},      {"x10FFFFy", 1, 6, 0x10ffff}, {"\\uD83D", 2, 4, 0xd83d},
      {"12", 0, 4, std::nullopt}, {"12g4", 0, 4, std::nullopt}, {"1234", 3, 2, std::nullopt},
      {"", 0, 1, std::nullopt},   {"ab", 5, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    size_t pos = c.pos;
    uint32_t value = 0;
    const bool read = ReadHex(c.text, &pos, c.digits, &value);
    EXPECT_EQ(read, c.value.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(value, *c.value) << c.text;
      EXPECT_EQ(pos, c.pos + c.digits) << c.text;
    }
  }
}

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(LowerAscii("Document_Group_ID-42"), "document_group_id-42");
  EXPECT_EQ(UpperAscii("document_group_id-42"), "DOCUMENT_GROUP_ID-42");
  // Bytes of other characters stay as they are, whatever the locale says about them.
  EXPECT_EQ(LowerAscii("\xc3\x80" "B"), "\xc3\x80" "b");
  EXPECT_EQ(UpperAscii("\xc3\xa0" "b"), "\xc3\xa0" "B");
  EXPECT_EQ(LowerAscii(std::string("A\0B", 3)), std::string("a\0b", 3));

  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"Location", "LOCATION", true}, {"", "", true},         {"a", "ab", false},
      {"[", "{", false},              {"@", "`", false},      {"\xc3\x80", "\xc3\xa0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Trim, RemovesBlanksAtTheEnds) {
  struct Case {
    std::string text, trimmed, right;
  } cases[] = {
      {" \t a b \r\n", "a b", " \t a b"},
      {"\f\vx\v\f", "x", "\f\vx"},
      {"   ", "", ""},
      {"", "", ""},
      {"a", "a", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.text), c.trimmed) << testing::PrintToString(c.text);
    EXPECT_EQ(TrimRight(c.text), c.right) << testing::PrintToString(c.text);
  }
  EXPECT_EQ(Trim("\f x \f", " "), "\f x \f");
  EXPECT_EQ(Trim("--x--", "-"), "x");
  // An all-blank text trims to the empty text at its end, which callers take positions from.
  const std::string_view blank = "x  ";
  EXPECT_EQ(Trim(blank.substr(1)).data(), blank.data() + 3);
  EXPECT_EQ(TrimRight(blank.substr(1)).data(), blank.data() + 1);
}

TEST(Unescape, DecodesEscapesAsJsonWritesThem) {
  struct Case {
    std::string body;
    Escapes escapes;
    std::string decoded;
    bool well_formed;
  } cases[] = {
      {"plain", {}, "plain", true},
      {"a\\\"b\\\\c\\/d", {}, "a\"b\\c/d", true},
      {"\\b\\f\\n\\r\\t", {}, "\b\f\n\r\t", true},
      {"\\u00e9\\u00C9", {}, "\xc3\xa9\xc3\x89", true},
      {"\\u0000", {}, std::string("\0", 1), true},
      {"\\ud83d\\ude00!", {}, "\xf0\x9f\x98\x80!", true},  // a surrogate pair is one character
      {"\\ud83dx", {}, "\xef\xbf\xbdx", true},             // a high half alone
      {"\\ude00", {}, "\xef\xbf\xbd", true},               // a low half alone
      {"\\ud83d\\u0041", {}, "\xef\xbf\xbd" "A", true},    // a high half, then no low half
      {"\\ud83d\\ud83d\\ude00", {}, "\xef\xbf\xbd\xf0\x9f\x98\x80", true},
      {"\\x", {}, "x", true},  // any other character stands for itself
      {"\\u12", {}, "u12", false},
      {"\\uzzzz", {}, "uzzzz", false},
      {"\\ud83d\\uzz", {}, "\xef\xbf\xbduzz", false},
      {"ab\\", {}, "ab", false},
      {"\\U0001F600", {}, "U0001F600", true},
      {"\\U0001F600", {.long_unicode = true}, "\xf0\x9f\x98\x80", true},
      {"\\U00110000", {.long_unicode = true}, "\xef\xbf\xbd", true},
      {"\\U1234", {.long_unicode = true}, "U1234", false},
  };
  for (const auto& c : cases) {
    std::string out = ">";
    EXPECT_EQ(AppendUnescaped(c.body, &out, c.escapes), c.well_formed) << c.body;
    EXPECT_EQ(out, ">" + c.decoded) << c.body;
  }
}

TEST(Index, DecimalDigitsOnly) {
  struct Case {
    std::string text;
    std::optional<size_t> index;
  } cases[] = {
      {"0", 0},
      {"17", 17},
      {"007", 7},
      {"999999999999999999", 999999999999999999},  // 18 digits, the most taken
      {"1000000000000000000", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1a", std::nullopt},
      {"0x1", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // an Arabic-Indic digit
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIndex(c.text), c.index) << c.text;
}

TEST(Reserve, GrowsOnceAndKeepsTheContent) {
  std::string s = "kept";
  Reserve(&s, 8 << 20);
  EXPECT_GE(s.capacity(), size_t{8} << 20);
  EXPECT_EQ(s, "kept");
  const char* data = s.data();
  s.append((size_t{8} << 20) - 8, 'x');
  EXPECT_EQ(s.data(), data) << "filling what was reserved does not move the text";
  Reserve(&s, 16);
  EXPECT_EQ(s.data(), data) << "asking for less changes nothing";
}

}  // namespace
}  // namespace base
