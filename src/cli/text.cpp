/*
 * Turns raw bytes into the quoted forms that error texts echo, and measures how far apart two
 * words are. The double-quoted and single-character forms share one ASCII escaper; they differ in
 * the quote they pass to it and in how they treat bytes from 0x80 up. The backquoted form hands
 * the whole text to the double-quoted one as soon as it meets something it will not show raw. No
 * state is kept between calls.
 */
#include "cli/text.h"

#include <algorithm>
#include <vector>

#include "base/text.h"

namespace cli {
namespace {

// Escapes one ASCII byte the way a Go-style quoted literal shows it; returns
// false when the byte is printable and stands for itself.
bool AppendEscapedAscii(std::string& out, unsigned char c, char quote) {
  switch (c) {
    case '\a': out += "\\a"; return true;
    case '\b': out += "\\b"; return true;
    case '\f': out += "\\f"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    case '\v': out += "\\v"; return true;
    case '\\': out += "\\\\"; return true;
  }
  // Only the delimiter in use is escaped, so `'` stays bare in a double-quoted string and `"`
  // stays bare in a character literal.
  if (c == static_cast<unsigned char>(quote)) {
    out += '\\';
    out += static_cast<char>(c);
    return true;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\x";
    base::AppendHex(c, 2, &out);
    return true;
  }
  return false;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c < 0x80) {
      if (!AppendEscapedAscii(out, c, '"')) out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t n = base::Utf8Length(s, i);
    // Where no sequence is recognised, just one byte is escaped and the scan resumes at the next,
    // so valid text after a stray byte still shows as itself.
    if (n == 0) {
      out += "\\x";
    base::AppendHex(c, 2, &out);
      ++i;
    } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      // C1 control characters are not printable.
      out += "\\u";
      base::AppendHex(static_cast<unsigned char>(s[i + 1]), 4, &out);
      i += 2;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  out += '"';
  return out;
}

std::string QuoteChar(unsigned char c) {
  std::string out = "'";
  if (c < 0x80) {
    if (!AppendEscapedAscii(out, c, '\'')) out += static_cast<char>(c);
  } else if (c < 0xA0 || c == 0xAD) {
    // A lone high byte reads as the code point of the same value.
    out += "\\u";
    base::AppendHex(c, 4, &out);
  } else {
    base::AppendUtf8(c, &out);
  }
  out += '\'';
  return out;
}

std::string BackQuote(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c < 0x80) {
      // Tab is the one control character kept raw; a newline forces the quoted form.
      if (c == '`' || c == 0x7F || (c < 0x20 && c != '\t')) return Quote(s);
      ++i;
      continue;
    }
    size_t n = base::Utf8Length(s, i);
    if (n == 0 || s.substr(i, n) == "\xEF\xBB\xBF") return Quote(s);
    i += n;
  }
  std::string out(1, '`');
  out.append(s);
  out += '`';
  return out;
}

int EditDistanceIgnoreCase(std::string_view a, std::string_view b) {
  std::string s = base::LowerAscii(a), t = base::LowerAscii(b);
  // Two rows suffice: `prev` holds the distances for the first i-1 bytes of `s`, `cur` those for
  // i.
  std::vector<int> prev(t.size() + 1), cur(t.size() + 1);
  for (size_t j = 0; j <= t.size(); ++j) prev[j] = static_cast<int>(j);
  for (size_t i = 1; i <= s.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (size_t j = 1; j <= t.size(); ++j) {
      int cost = s[i - 1] == t[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
    }
    std::swap(prev, cur);
  }
  // The last swap left the finished row in `prev`; with `s` empty it is still the initial row,
  // giving t.size().
  return prev[t.size()];
}

}  // namespace cli
