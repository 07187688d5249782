#include "json/scan.h"

#include <sys/mman.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace json {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the four hex digits after "\u" at s[i]; -1 when they are not all there.
int ReadHex4(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return -1;
  int v = 0;
  for (size_t k = 0; k < 4; ++k) {
    int h = HexValue(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

void AppendUtf8(uint32_t cp, std::string* out) {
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

size_t TokenEnd(std::string_view s, size_t i) {
  ++i;
  while (i < s.size() && !IsTokenEnd(s[i])) ++i;
  return i;
}

}  // namespace

void Reserve(std::string* s, size_t n) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (n <= s->capacity()) return;
  s->reserve(n);
  if (s->capacity() < 2 * kHugePage) return;
  // Only the untouched whole huge pages past the current end are advised.
  uintptr_t from = (reinterpret_cast<uintptr_t>(s->data() + s->size()) + kHugePage - 1) & ~(kHugePage - 1);
  uintptr_t to = reinterpret_cast<uintptr_t>(s->data() + s->capacity()) & ~(kHugePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

size_t ValueEnd(std::string_view s, size_t i) {
  if (i >= s.size()) return s.size();
  char c = s[i];
  if (c == '"') return StringEnd(s, i);
  if (c == '{' || c == '[') return ContainerEnd(s, i);
  return TokenEnd(s, i);
}

size_t FirstValueEnd(std::string_view s, size_t* start) {
  size_t i = SkipSpace(s, 0);
  if (i >= s.size() || !IsValueStart(s[i])) return std::string_view::npos;
  *start = i;
  return ValueEnd(s, i);
}

void AppendUnescaped(std::string_view raw, std::string* out) {
  std::string_view s = raw;
  if (!s.empty() && s.front() == '"') {
    size_t close = StringClose(raw, 0);
    s = raw.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  }
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find('\\', i);
    if (j == std::string_view::npos) {
      out->append(s.substr(i));
      return;
    }
    out->append(s.substr(i, j - i));
    if (j + 1 >= s.size()) return;
    char c = s[j + 1];
    i = j + 2;
    switch (c) {
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'u': {
        int cp = ReadHex4(s, i);
        if (cp < 0) {
          out->push_back('u');
          break;
        }
        i += 4;
        if (cp >= 0xD800 && cp < 0xDC00) {
          int low = (i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u') ? ReadHex4(s, i + 2) : -1;
          if (low >= 0xDC00 && low < 0xE000) {
            i += 6;
            AppendUtf8(0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00), out);
          } else {
            AppendUtf8(0xFFFD, out);
          }
        } else if (cp >= 0xDC00 && cp < 0xE000) {
          AppendUtf8(0xFFFD, out);
        } else {
          AppendUtf8(cp, out);
        }
        break;
      }
      default: out->push_back(c); break;
    }
  }
}

std::string Unescape(std::string_view raw) {
  std::string out;
  AppendUnescaped(raw, &out);
  return out;
}

bool IsIntegerLiteral(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<double> ReadDouble(std::string_view s) {
  double d = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec == std::errc()) return d;
  if (ec == std::errc::result_out_of_range) {
    std::string copy(s.substr(0, ptr - s.data()));
    return std::strtod(copy.c_str(), nullptr);
  }
  return std::nullopt;
}

std::optional<double> ReadNumber(std::string_view s) {
  bool signed_ = !s.empty() && (s[0] == '-' || s[0] == '+');
  bool negative = signed_ && s[0] == '-';
  std::string_view body = signed_ ? s.substr(1) : s;
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
    return i - from;
  };
  size_t mantissa = digits();
  if (i < body.size() && body[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  std::optional<double> d = ReadDouble(body);
  if (!d) return std::nullopt;
  return negative ? -*d : *d;
}

int64_t ReadInt(std::string_view s) {
  if (IsIntegerLiteral(s)) {
    bool negative = s[0] == '-';
    uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t v = 0;
    for (char c : s.substr(negative ? 1 : 0)) {
      unsigned digit = c - '0';
      if (v > (limit - digit) / 10) {
        v = limit;
        break;
      }
      v = v * 10 + digit;
    }
    return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  }
  std::optional<double> d = ReadDouble(s);
  if (!d || std::isnan(*d)) return 0;
  if (*d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (*d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(*d);
}

std::string FormatPlain(double d) {
  // The shortest digits come from the exponent form; they are then laid out in plain decimal,
  // padded with zeros, so that no digits beyond the shortest ones appear.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc()) return "0";
  std::string_view text(buf, end - buf);
  std::string out;
  if (text[0] == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  // The decimal point goes after digit number exponent + 1.
  int point = exponent + 1;
  if (point <= 0) {
    out.append("0.").append(static_cast<size_t>(-point), '0').append(digits);
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out.append(digits).append(point - digits.size(), '0');
  } else {
    out.append(digits, 0, point).append(".").append(digits, point);
  }
  return out;
}

std::string FormatInContainer(double d) {
  double magnitude = std::fabs(d);
  if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) return FormatPlain(d);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string text(buf, end);
  // The exponent is written without leading zeros: 1e-07 becomes 1e-7.
  size_t e = text.find('e');
  size_t digits = e + 2;
  while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
  return text;
}

}  // namespace json
