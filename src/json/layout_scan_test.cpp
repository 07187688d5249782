#include "json/layout_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/scan_level.h"

namespace json {
namespace {

// Every byte value at every place of a block, at every scan level: quotes, gaps and ends are
// exactly the bytes so named, whatever stands around them (bytes above 0x7F included).
TEST(LayoutScan, EveryByteAtEveryPlaceAtEveryLevel) {
  const std::string gaps = " \t\n\r,:";
  const std::string ends = gaps + "]}";
  std::string text(256 * 64, '\0');
  for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>((k / 64 + k * 7) % 256);
  const ScanLevel started = ActiveScanLevel();
  for (ScanLevel level : AvailableScanLevels()) {
    ASSERT_TRUE(UseScanLevel(level));
    std::vector<LayoutBlock> blocks(text.size() / 64);
    ActiveLayoutClassifier()(text.data(), blocks.size(), blocks.data());
    for (size_t k = 0; k < text.size(); ++k) {
      const char c = text[k];
      const LayoutBlock& b = blocks[k / 64];
      const unsigned bit = k % 64;
      ASSERT_EQ((b.quotes >> bit) & 1, c == '"' ? 1u : 0u) << ScanLevelName(level) << " byte " << int(c);
      ASSERT_EQ((b.gaps >> bit) & 1, gaps.find(c) != std::string::npos ? 1u : 0u)
          << ScanLevelName(level) << " byte " << int(c);
      ASSERT_EQ((b.ends >> bit) & 1, ends.find(c) != std::string::npos ? 1u : 0u)
          << ScanLevelName(level) << " byte " << int(c);
    }
  }
  UseScanLevel(started);
}


// The marks and odd bytes of a text as the member loop defines them, found one byte at a time:
// strings told apart by their quotes and backslashes from the start of the text on.
std::vector<LayoutMarks> MarksByBytes(const std::string& text) {
  std::vector<LayoutMarks> out(text.size() / 64, LayoutMarks{0, 0});
  auto set = [&out](uint64_t LayoutMarks::*field, size_t k) { out[k / 64].*field |= uint64_t{1} << (k % 64); };
  auto is = [](char c, const char* set) { return std::string_view(set).find(c) != std::string_view::npos; };
  bool inside = false, escaped = false, after_opener = false, after_close = false;
  for (size_t k = 0; k < out.size() * 64; ++k) {
    const char c = text[k];
    bool opener = false, closing = false;
    if (inside) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inside = false;
        closing = true;
      }
    } else if (c == '"' && !escaped) {
      inside = true;
      if (!after_opener) set(&LayoutMarks::odd, k);
    } else {
      escaped = c == '\\' && !escaped;
      if (is(c, ",:[]{}")) set(&LayoutMarks::marks, k);
      opener = is(c, ",:[{");
      if (is(c, " \t\n\r\\")) set(&LayoutMarks::odd, k);
    }
    if (after_close && !(is(c, ",:]}") && !inside)) set(&LayoutMarks::odd, k);
    after_opener = opener;
    after_close = closing;
  }
  return out;
}

// Texts of the bytes the marks depend on, at every scan level, marked in runs of 1 to 5 blocks
// that carry on from each other: marks and odd bytes exactly as byte by byte.
TEST(LayoutScan, MarksAsByBytesAtEveryLevel) {
  const std::string alphabet = "\"\\,:[]{} \n\tx1";
  std::vector<std::string> texts;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int t = 0; t < 40; ++t) {
    std::string text(64 * 12, 'x');
    for (char& c : text) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      // Mostly plain bytes, so that strings and runs of backslashes reach across blocks.
      if (state % (t % 4 + 2) == 0) c = alphabet[(state >> 8) % alphabet.size()];
    }
    texts.push_back(text);
  }
  texts.push_back(std::string(64 * 3, '\\') + "\"" + std::string(64 * 3, 'y'));  // a run over blocks
  const ScanLevel started = ActiveScanLevel();
  for (ScanLevel level : AvailableScanLevels()) {
    ASSERT_TRUE(UseScanLevel(level));
    for (const std::string& text : texts) {
      const std::vector<LayoutMarks> want = MarksByBytes(text);
      std::vector<LayoutMarks> got(want.size());
      LayoutCarry carry;
      for (size_t b = 0, run = 1; b < got.size(); b += run, run = run % 5 + 1) {
        ActiveLayoutMarker()(text.data() + 64 * b, std::min(run, got.size() - b), &got[b], &carry);
      }
      for (size_t b = 0; b < want.size(); ++b) {
        ASSERT_EQ(got[b].marks, want[b].marks) << ScanLevelName(level) << " block " << b << ": " << text;
        ASSERT_EQ(got[b].odd, want[b].odd) << ScanLevelName(level) << " block " << b << ": " << text;
      }
    }
  }
  UseScanLevel(started);
}

}  // namespace
}  // namespace json
