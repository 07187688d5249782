#include "json/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json/block_cursor.h"
#include "json/indent.h"
#include "json/path.h"
#include "json/scan_level.h"

namespace json {
namespace {

// Runs each test once with every scan level this build and CPU offer.
class EveryLevel : public testing::TestWithParam<ScanLevel> {
 protected:
  void SetUp() override { ASSERT_TRUE(UseScanLevel(GetParam())); }
  void TearDown() override { UseScanLevel(started_); }

 private:
  ScanLevel started_ = ActiveScanLevel();
};

// A small deterministic generator of the texts below, so that every run tests the same ones.
class Xorshift {
 public:
  explicit Xorshift(uint64_t seed) : state_(seed) {}
  uint64_t operator()() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

 private:
  uint64_t state_;
};

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, testing::ValuesIn(AvailableScanLevels()),
                         [](const testing::TestParamInfo<ScanLevel>& info) {
                           return std::string(ScanLevelName(info.param));
                         });

// Brackets and escaped quotes inside strings, placed at every offset around the 64-byte
// blocks in which containers are scanned, never end the container early.
TEST_P(EveryLevel, ContainersWithStringsAcrossBlockBoundaries) {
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

// Text made of the bytes that matter to the scanner (backslash runs across block edges, stray
// backslashes outside strings, brackets, quotes): containers end and strings close where a plain
// byte-by-byte reading says, at every level.
TEST_P(EveryLevel, AgreesWithBytewiseReading) {
  // The index of the quote closing the string opened at s[i], counting backslashes one by one.
  auto string_close = [](std::string_view s, size_t i) {
    for (size_t j = i + 1; j < s.size(); ++j) {
      if (s[j] == '\\') {
        ++j;
      } else if (s[j] == '"') {
        return j;
      }
    }
    return std::string_view::npos;
  };
  auto container_end = [&](std::string_view s) {
    size_t depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"') {
        i = string_close(s, i);
        if (i == std::string_view::npos) return s.size();
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return s.size();
  };
  const char alphabet[] = {'"', '\\', '\\', '\\', '[', ']', '{', '}', 'a', ','};
  Xorshift next(0x2545F4914F6CDD1Dull);
  for (int round = 0; round < 20000; ++round) {
    std::string text = round % 2 ? "[" : "\"";
    size_t length = 1 + round % 300;
    for (size_t k = 0; k < length; ++k) text.push_back(alphabet[next() % sizeof alphabet]);
    if (text[0] == '[') {
      ASSERT_EQ(ValueEnd(text, 0), container_end(text)) << text;
    } else {
      ASSERT_EQ(StringClose(text, 0), string_close(text, 0)) << text;
    }
  }
}

// The ends that one scan over a container finds for the containers in it are the ends each
// finds on its own, wherever the scan starts and whichever brackets are asked for: direct
// children, nested ones, brackets in strings, in malformed text, across many refills.
TEST_P(EveryLevel, ChildEndsAgreeWithContainerEnd) {
  const char alphabet[] = {'"', '\\', '[', ']', '{', '}', '{', '[', ']', '}', 'a', ',', ' '};
  Xorshift next(0x9E3779B97F4A7C15ull);
  for (int round = 0; round < 3000; ++round) {
    std::string text = "[";
    const size_t length = 1 + next() % (round % 10 == 0 ? 5000 : 300);
    for (size_t k = 0; k < length; ++k) text.push_back(alphabet[next() % sizeof alphabet]);
    // Long arrays of small containers, as a batch file's documents, take many steps of the scan.
    if (round % 7 == 0) {
      std::string many = "[";
      for (int d = 0; d < 200; ++d) many += d ? ",{\"k\":[1,\"]\"]}" : "{\"k\":[1,\"]\"]}";
      text = many + text.substr(1);
    }
    // Where the text lies against memory's 64-byte lines decides where the scan's blocks begin.
    const std::string placed = std::string(round % 64, ' ') + text;
    const std::string_view s = std::string_view(placed).substr(round % 64);
    ChildEnds ends(s);
    for (size_t p = 1; p < s.size(); ++p) {
      if ((s[p] != '{' && s[p] != '[') || next() % 3 == 0) continue;
      ASSERT_EQ(ends.ContainerEndAt(p), ContainerEnd(s, p)) << "at " << p << ": " << text;
    }
  }
}

// A forward reading by the classes of the bytes finds each quote that no backslash escapes, and
// each container's end where ContainerEnd finds it, wherever it can take one (outside strings
// by the quotes before, no backslash outside strings on the way): in any text, at any place
// against memory's 64-byte lines, across refills of its window.
TEST_P(EveryLevel, CursorAgreesWithContainerEnd) {
  const char alphabet[] = {'"', '\\', '[', ']', '{', '}', '"', '[', ']', 'a', ',', ' ', '"', '{', '}'};
  Xorshift next(0x853C49E6748FEA9Bull);
  size_t closes_taken = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = "[";
    const size_t length = 1 + next() % (round % 10 == 0 ? 20000 : 400);
    for (size_t k = 0; k < length; ++k) text.push_back(alphabet[next() % (round % 3 ? sizeof alphabet : 6)]);
    const std::string placed = std::string(round % 64, ' ') + text;
    const std::string_view s = std::string_view(placed).substr(round % 64);
    // The quotes no backslash escapes: those after a run of backslashes of even length.
    std::vector<size_t> quotes;
    for (size_t i = 0, run = 0; i < s.size(); ++i) {
      if (s[i] == '"' && run % 2 == 0) quotes.push_back(i);
      run = s[i] == '\\' ? run + 1 : 0;
    }
    BlockCursor cur(s, 0);
    size_t q = 0;
    for (size_t p = 0; p < s.size(); p += 1 + next() % 40) {
      while (q < quotes.size() && quotes[q] < p) ++q;
      const char* found = cur.QuoteFrom(s.data() + p);
      ASSERT_EQ(found == nullptr ? std::string_view::npos : static_cast<size_t>(found - s.data()),
                q < quotes.size() ? quotes[q] : std::string_view::npos)
          << "from " << p << ": " << text;
      if (s[p] != '{' && s[p] != '[') continue;
      const char* end = cur.Close(s.data() + p, 0);
      if (end == nullptr) continue;
      ++closes_taken;
      ASSERT_EQ(static_cast<size_t>(end - s.data()), ContainerEnd(s, p)) << "at " << p << ": " << text;
      p = static_cast<size_t>(end - s.data());
    }
  }
  EXPECT_GT(closes_taken, 1000u);
}

TEST_P(EveryLevel, StringsOfEveryLength) {
  struct Case {
    std::string body;  // what stands between the quotes
    bool closed;
  };
  // Bytes of every kind inside strings: the high ones, NUL, and the four the scanner looks for.
  const std::string kinds = std::string("\x80\xff", 2) + std::string(1, '\0') + "[]{}";
  for (size_t n = 0; n < 200; ++n) {
    const std::string plain(n, 'x');
    const std::string mixed = (kinds + plain).substr(0, n);
    const Case cases[] = {
        {plain, true},
        {mixed, true},
        {plain + "\\\"", true},        // an escaped quote last
        {plain + "\\\\", true},        // an escaped backslash last
        {"\\\"" + plain, true},        // an escaped quote first
        {plain + "\\\\\\\"x", true},   // three backslashes and a quote
        {plain + "\\", false},         // the closing quote escaped
    };
    for (const Case& c : cases) {
      const std::string text = "\"" + c.body + "\"";
      const size_t want = c.closed ? text.size() - 1 : std::string_view::npos;
      ASSERT_EQ(StringClose(text, 0), want) << n << ": " << text;
      ASSERT_EQ(StringEnd(text + ",1", 0), c.closed ? text.size() : text.size() + 2) << n << ": " << text;
    }
  }
}

TEST_P(EveryLevel, Tokens) {
  EXPECT_EQ(ValueEnd(R"("ab\"c" x)", 0), 7u);
  EXPECT_EQ(ValueEnd(R"("ab)", 0), 3u);
  EXPECT_EQ(ValueEnd("-12.5e3,", 0), 7u);
  EXPECT_EQ(ValueEnd("true]", 0), 4u);
  EXPECT_EQ(ValueEnd(std::string(100, '[') + std::string(100, ']') + "]", 0), 200u);
  // A backslash outside a string escapes nothing.
  EXPECT_EQ(ValueEnd(std::string("[\\\"]") + std::string(100, ' ') + "\"]", 0), 3u + 1 + 100 + 2);
  EXPECT_EQ(ValueEnd(std::string("[") + std::string(70, ' ') + "\\\"]" + std::string(70, ' ') + "\"]", 0),
            1u + 70 + 3 + 70 + 2);
}

// Indenting and reading paths give at every level what they give with the portable scanning,
// on documents whose escapes, long strings and brackets inside strings fall at every offset of
// the 64-byte blocks.
TEST_P(EveryLevel, EngineFindsTheSameAsPortable) {
  const char* const kPaths[] = {"documents.#", "documents.#.id", R"(documents.#(id%"b*")#.note)",
                                "documents.#.tags.#", "documents.1.note", "..#", "..#.id|@reverse"};
  auto results = [&](const std::string& text) {
    std::vector<std::string> out = {Indent(text)};
    for (const char* path : kPaths) {
      Result r = Get(text, path);
      out.push_back(r.Exists() ? std::string(r.Raw()) : "(none)");
    }
    return out;
  };
  const std::string notes[] = {R"(a \"quoted\" [note] {x})", R"(ends in \\)", R"(\" then é and \n)",
                               std::string(150, 'n'), R"(\\\\\\\\\\\\\\\\)"};
  for (size_t pad = 0; pad < 70; ++pad) {
    std::string text = "{\"documents\": [";
    for (size_t d = 0; d < 5; ++d) {
      text += d ? ", " : "";
      text += "{\"id\":\"" + std::string(d % 2 ? "b" : "c") + std::string(pad + d, 'i') + "\", \"note\": \"" +
              notes[d] + "\", \"tags\": [[1, \"]\"], {\"k\": \"[\"}, \"" + std::string(pad, '\\') +
              (pad % 2 ? "\"" : "") + "\"]}";
    }
    text += "]}";
    const std::vector<std::string> here = results(text);
    ASSERT_EQ(here[1], "5") << "not a whole document: " << text;
    const ScanLevel level = ActiveScanLevel();
    UseScanLevel(ScanLevel::kPortable);
    const std::vector<std::string> portable = results(text);
    UseScanLevel(level);
    ASSERT_EQ(here, portable) << "pad " << pad << ": " << text;
  }
}

TEST(ScanLevels, OnlyAvailableLevelsCanBeUsed) {
  const ScanLevel started = ActiveScanLevel();
  const std::vector<ScanLevel> available = AvailableScanLevels();
  ASSERT_FALSE(available.empty());
  EXPECT_EQ(available.front(), ScanLevel::kPortable);
  for (ScanLevel level : {ScanLevel::kPortable, ScanLevel::kSse2, ScanLevel::kAvx2, ScanLevel::kAvx512}) {
    EXPECT_EQ(ScanLevelNamed(ScanLevelName(level)), level);
    bool offered = std::find(available.begin(), available.end(), level) != available.end();
    EXPECT_EQ(UseScanLevel(level), offered) << ScanLevelName(level);
    EXPECT_EQ(ActiveScanLevel(), offered ? level : ScanLevel::kPortable) << ScanLevelName(level);
    UseScanLevel(ScanLevel::kPortable);
  }
  EXPECT_EQ(ScanLevelNamed("avx"), std::nullopt);
  UseScanLevel(started);
#if TVANE_SCAN_X86
  EXPECT_NE(std::find(available.begin(), available.end(), ScanLevel::kSse2), available.end());
#else
  EXPECT_EQ(available.size(), 1u);
#endif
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
