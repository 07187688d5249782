#include "json/scan.h"

#include <gtest/gtest.h>

#include <string>

namespace json {
namespace {

// Brackets and escaped quotes inside strings, placed at every offset around the 64-byte
// blocks in which containers are scanned, never end the container early.
TEST(ValueEnd, StringsAcrossBlockBoundaries) {
  const std::string inner[] = {R"("a\"]}")", R"("\\")", R"("x\\\"[{")", R"("]")", R"("\\\\")"};
  for (const std::string& tricky : inner) {
    for (size_t pad = 0; pad < 140; ++pad) {
      std::string text = "[{\"k\":\"" + std::string(pad, 'p') + "\"," + "\"v\":[" + tricky + ",{}]}" + "]";
      std::string doc = text + ",\"after\"]";
      EXPECT_EQ(ValueEnd(doc, 0), text.size()) << tricky << " pad " << pad;
      EXPECT_EQ(ValueEnd(text.substr(0, text.size() - 1), 0), text.size() - 1) << "unterminated";
    }
  }
}

// The block scanner agrees with a plain byte-by-byte reading on text made of the bytes that
// matter to it (backslash runs across block edges, stray backslashes outside strings).
TEST(ValueEnd, AgreesWithBytewiseReading) {
  // Strings skipped with StringEnd, which counts the backslashes before each quote.
  auto reference = [](std::string_view s) {
    size_t depth = 0;
    for (size_t i = 0; i < s.size();) {
      char c = s[i];
      if (c == '"') {
        i = StringEnd(s, i);
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
      ++i;
    }
    return s.size();
  };
  const char alphabet[] = {'"', '\\', '\\', '\\', '[', ']', '{', '}', 'a', ','};
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (int round = 0; round < 20000; ++round) {
    std::string text = "[";
    size_t length = 1 + round % 300;
    for (size_t k = 0; k < length; ++k) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      text.push_back(alphabet[state % sizeof alphabet]);
    }
    ASSERT_EQ(ValueEnd(text, 0), reference(text)) << text;
  }
}

TEST(ValueEnd, Tokens) {
  EXPECT_EQ(ValueEnd(R"("ab\"c" x)", 0), 7u);
  EXPECT_EQ(ValueEnd(R"("ab)", 0), 3u);
  EXPECT_EQ(ValueEnd("-12.5e3,", 0), 7u);
  EXPECT_EQ(ValueEnd("true]", 0), 4u);
  EXPECT_EQ(ValueEnd(std::string(100, '[') + std::string(100, ']') + "]", 0), 200u);
}

TEST(FormatNumbers, ShortestDigits) {
  struct Case {
    double value;
    const char* plain;
    const char* in_container;
  };
  const Case cases[] = {
      {0, "0", "0"},
      {-0.0, "-0", "-0"},
      {1.5, "1.5", "1.5"},
      {100, "100", "100"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {1e21, "1000000000000000000000", "1e+21"},
      {1e20, "100000000000000000000", "100000000000000000000"},
      {1e-6, "0.000001", "0.000001"},
      {1.5e-7, "0.00000015", "1.5e-7"},
      {-2.5e300, nullptr, "-2.5e+300"},
      {5e-324, nullptr, "5e-324"},
  };
  for (const Case& c : cases) {
    if (c.plain) {
      EXPECT_EQ(FormatPlain(c.value), c.plain);
    }
    EXPECT_EQ(FormatInContainer(c.value), c.in_container);
  }
}

}  // namespace
}  // namespace json
