#include "json/layout_scan.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace json
