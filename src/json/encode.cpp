/*
 * Turns text into quoted JSON strings by copying runs of safe bytes whole and stopping only at
 * bytes that need an escape or a UTF-8 check.
 */
#include "json/encode.h"

#include <cstdint>

namespace json {
namespace {

// Bytes that the standard escapes leave as they are: printable ASCII other than " \ < > &.
struct SafeTable {
  bool safe[256];
  constexpr SafeTable() : safe() {
    // Bytes from 0x80 up stay false, so a run stops there and the sequence gets checked; 0x7F
    // counts as safe.
    for (int c = 0x20; c < 0x80; ++c) safe[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  }
};
constexpr SafeTable kSafe;

}  // namespace

void AppendEncoded(std::string_view s, std::string* out) {
  out->push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    size_t run = i;
    while (run < s.size() && kSafe.safe[static_cast<uint8_t>(s[run])]) ++run;
    out->append(s.substr(i, run - i));
    i = run;
    if (i >= s.size()) break;
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c >= 0x80) {
      size_t n = Utf8Length(s, i);
      if (n == 0) {
        out->append("\\ufffd");
        // Stepping one byte lets a valid sequence right after a bad byte still be recognized.
        ++i;
      } else if (n == 3 && c == 0xE2 && static_cast<uint8_t>(s[i + 1]) == 0x80 &&
                 (static_cast<uint8_t>(s[i + 2]) & 0xFE) == 0xA8) {
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9, so masking the last bit matches both.
        out->append(static_cast<uint8_t>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
        i += 3;
      } else {
        out->append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        out->append("\\u00");
        base::AppendHex(c, 2, out);
    }
    ++i;
  }
  out->push_back('"');
}

std::string EncodeString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendEncoded(s, &out);
  return out;
}

void AppendText(std::string_view s, std::string* out) {
  for (char ch : s) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c < 32 || c > 127 || c == '"' || c == '\\') {
      // Nothing has been appended yet, so the whole string is encoded from its start, and any < >
      // & in it are then escaped too.
      AppendEncoded(s, out);
      return;
    }
  }
  out->push_back('"');
  out->append(s);
  out->push_back('"');
}

}  // namespace json
