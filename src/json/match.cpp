/*
 * Matches text against patterns in which '*' stands for any run of characters, '?' for one, and a
 * backslash makes the next character literal. The pattern's plain ASCII start is compared in one
 * step, then a loop walks both strings by character. Attempts are capped in proportion to the
 * text's length, and running out counts as no match.
 */
#include "json/match.h"

#include <cstdint>

#include "json/encode.h"

namespace json {
namespace {

constexpr uint64_t kAttemptsPerByte = 10000;

size_t CharLength(std::string_view s, size_t i) {
  // A length of zero becomes 1, so the matching loop always advances.
  size_t n = Utf8Length(s, i);
  return n == 0 ? 1 : n;
}

}  // namespace

bool IsPattern(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '*' || s[i] == '?') {
      return true;
    }
  }
  return false;
}

size_t PatternLead(std::string_view pattern) {
  size_t lead = 0;
  while (lead < pattern.size()) {
    const unsigned char c = static_cast<unsigned char>(pattern[lead]);
    if (c >= 0x80 || c == '*' || c == '?' || c == '\\') break;
    ++lead;
  }
  return lead;
}

bool MatchPattern(std::string_view text, std::string_view pattern) {
  return MatchPattern(text, pattern, PatternLead(pattern));
}

// lead must not exceed PatternLead(pattern), or wildcards within it would be compared as plain
// bytes.
bool MatchPattern(std::string_view text, std::string_view pattern, size_t lead) {
  if (pattern == "*") return true;
  const uint64_t limit = kAttemptsPerByte * (text.empty() ? 1 : text.size());
  // The pattern's lead matches byte for byte or not at all, one attempt a byte: it is
  // compared at once.
  if (lead > text.size() || text.compare(0, lead, pattern, 0, lead) != 0) return false;
  uint64_t attempts = lead;
  size_t t = lead, p = lead;
  size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (++attempts > limit) return false;
    if (p < pattern.size()) {
      char c = pattern[p];
      if (c == '*') {
        // A '*' that ends the pattern takes the rest of the text, one attempt a character.
        if (p + 1 == pattern.size() && attempts + (text.size() - t) <= limit) return true;
        star_p = ++p;
        star_t = t;
        continue;
      }
      if (c == '?') {
        t += CharLength(text, t);
        ++p;
        continue;
      }
      size_t lit = p;
      // A backslash that ends the pattern stands for itself.
      if (c == '\\' && p + 1 < pattern.size()) ++lit;
      size_t lit_len = CharLength(pattern, lit);
      size_t text_len = CharLength(text, t);
      if (lit_len == text_len && pattern.substr(lit, lit_len) == text.substr(t, text_len)) {
        p = lit + lit_len;
        t += text_len;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    // Only the latest star is retried, one character longer each time: "a*bc" on "abbc" fails at
    // the second 'b', then matches with the star holding "b".
    p = star_p;
    star_t += CharLength(text, star_t);
    t = star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Leftover stars can match nothing, so "ab" fits "ab**" but not "ab?".
  return p == pattern.size();
}

}  // namespace json
