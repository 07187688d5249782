#include "base/text.h"

#include <sys/mman.h>

namespace base {

void AppendUtf8(uint32_t cp, std::string* out) {
  // U+FFFD then takes the three-byte branch below. For a two-byte example, 0xE9 gives 0xC0 | 3 =
  // 0xC3 and 0x80 | 0x29 = 0xA9.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool ReadHex(std::string_view s, size_t* pos, int digits, uint32_t* value) {
  // Testing *pos first keeps the unsigned subtraction from wrapping. *pos and *value are set only
  // once all digits are read; AppendUnicodeEscape and AppendUnescaped rely on *pos staying put
  // after a failure.
  if (*pos > s.size() || s.size() - *pos < static_cast<size_t>(digits)) return false;
  uint32_t v = 0;
  for (int k = 0; k < digits; ++k) {
    const int d = HexValue(s[*pos + k]);
    if (d < 0) return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  *pos += static_cast<size_t>(digits);
  *value = v;
  return true;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s, std::string_view blanks) {
  const size_t begin = s.find_first_not_of(blanks);
  // All blank: the empty text at the end, so that positions taken from it stay in s.
  if (begin == std::string_view::npos) return s.substr(s.size());
  return s.substr(begin, s.find_last_not_of(blanks) - begin + 1);
}

// An all-blank text gives the empty text at its start, where Trim gives the one at its end.
std::string_view TrimRight(std::string_view s, std::string_view blanks) {
  const size_t last = s.find_last_not_of(blanks);
  return s.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

bool AppendUnicodeEscape(std::string_view s, size_t* pos, std::string* out) {
  uint32_t cp = 0;
  if (!ReadHex(s, pos, 4, &cp)) return false;
  if (cp >= 0xD800 && cp < 0xDC00 && s.substr(*pos, 2) == "\\u") {
    size_t next = *pos + 2;
    uint32_t low = 0;
    if (ReadHex(s, &next, 4, &low) && low >= 0xDC00 && low < 0xE000) {
      // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      *pos = next;
    }
  }
  AppendUtf8(cp, out);
  return true;
}

bool AppendUnescaped(std::string_view s, std::string* out, Escapes escapes) {
  bool well_formed = true;
  size_t i = 0;
  while (i < s.size()) {
    const size_t slash = s.find('\\', i);
    if (slash == std::string_view::npos) {
      out->append(s.substr(i));
      break;
    }
    out->append(s.substr(i, slash - i));
    if (slash + 1 == s.size()) return false;
    const char c = s[slash + 1];
    i = slash + 2;
    switch (c) {
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'u':
        if (!AppendUnicodeEscape(s, &i, out)) {
          out->push_back(c);
          well_formed = false;
        }
        break;
      case 'U': {
        uint32_t cp = 0;
        // Where \U is not known it is an ordinary escaped letter, and the text still counts as
        // well formed.
        if (!escapes.long_unicode) {
          out->push_back(c);
        } else if (ReadHex(s, &i, 8, &cp)) {
          AppendUtf8(cp, out);
        } else {
          out->push_back(c);
          well_formed = false;
        }
        break;
      }
      default: out->push_back(c); break;
    }
  }
  return well_formed;
}

void Reserve(std::string* s, size_t n) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (n <= s->capacity()) return;
  // From two huge pages up, the buffer holds at least one whole aligned huge page wherever it
  // starts.
  if (n < 2 * kHugePage) {
    s->reserve(n);
    return;
  }
  // The new buffer is advised before anything is written to it: the bytes moved over would
  // otherwise fault it in a small page at a time. Only its whole huge pages are advised.
  std::string grown;
  grown.reserve(n);
  // The start is rounded up and the end down, so memory outside the buffer is not advised. A
  // buffer from 0x300010 to 0xB00010 gives 0x400000 to 0xA00000, three huge pages. The result of
  // madvise is ignored, as ordinary pages serve too.
  uintptr_t from = (reinterpret_cast<uintptr_t>(grown.data()) + kHugePage - 1) & ~(kHugePage - 1);
  uintptr_t to = reinterpret_cast<uintptr_t>(grown.data() + grown.capacity()) & ~(kHugePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  grown.append(*s);
  // The old buffer goes away with grown, so pointers and views into the former text end here.
  s->swap(grown);
}

std::optional<size_t> ParseIndex(std::string_view s) {
  // 18 digits stay below 10^18, which a 64-bit size_t holds, so the loop needs no overflow check.
  // Leading zeros count towards the limit.
  if (s.empty() || s.size() > 18) return std::nullopt;
  size_t n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

}  // namespace base
