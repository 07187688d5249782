/*
 * Finds where JSON values end, decodes strings and numbers, and writes doubles as text. Finding an
 * end goes by the first byte and does not validate the value. Reading is lenient in ReadDouble and
 * ReadInt, which accept a numeric prefix, and strict in ReadNumber, which wants the whole text.
 * Both formatters start from the shortest digits that to_chars gives.
 */
#include "json/scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/text.h"

namespace json {
namespace {

size_t TokenEnd(std::string_view s, size_t i) {
  // The first byte is taken unchecked, so the result is always past i and a caller's loop moves
  // on.
  ++i;
  while (i < s.size() && !IsTokenEnd(s[i])) ++i;
  return i;
}

}  // namespace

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
    // The content starts at 1, so its length is close - 1; an unclosed string runs to the end of
    // the text.
    s = raw.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  }
  // A malformed escape reads as its letter: values are read as forgivingly as they are found.
  base::AppendUnescaped(s, out);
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
    // On a range error from_chars leaves d alone, so strtod decides: 1e999 gives infinity and
    // 1e-400 gives 0. It needs a terminated string, hence the copy.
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
  // Requiring a digit keeps out inf and nan, which from_chars would accept; .5 and 5. pass.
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
      // Tests v * 10 + digit > limit without overflowing. For 9223372036854775808, the last step
      // has v = 922337203685477580 against (limit - 8) / 10 = 922337203685477579, so the value is
      // clamped.
      if (v > (limit - digit) / 10) {
        v = limit;
        break;
      }
      v = v * 10 + digit;
    }
    // Negating while unsigned lets 2^63 become the smallest int64_t without signed overflow.
    return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  }
  std::optional<double> d = ReadDouble(s);
  if (!d || std::isnan(*d)) return 0;
  // This literal rounds to 2^63 as a double, so >= catches the first value the cast below could
  // not hold.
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
  // from_chars does not accept a plus sign, so it is stepped over.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  // The decimal point goes after digit number exponent + 1.
  int point = exponent + 1;
  // 2.5e-5 has digits 25 and point -4, giving 0.000025; 1.5e3 has point 4, giving 1500; 1.2345e2
  // has point 3, giving 123.45.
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
  // Zero is named apart because it lies below 1e-6 yet is written plainly.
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

std::string_view ElementShape(std::string_view s, size_t start) {
  const size_t colon = s.find(':', start);
  if (colon == std::string_view::npos || colon - start > 32 || colon - start < 2) return {};
  return s.substr(start, colon + 1 - start);
}

// Looks for an element that begins with shape and follows a comma and a closing bracket, and
// returns the position just past that bracket. In [{"id":1}, {"id":2}] with from at 5, the match
// is at 11, the comma at 9, and the result 9. The search covers 8 MiB from from, and it compares
// bytes only, without tracking strings or nesting.
size_t PlaceBefore(std::string_view s, size_t floor, size_t from, std::string_view shape) {
  const std::string_view near = s.substr(0, std::min(s.size(), from + (size_t{8} << 20)));
  for (size_t k = near.find(shape, from); k != std::string_view::npos; k = near.find(shape, k + 1)) {
    size_t comma = k;
    while (comma > floor && IsSpace(s[comma - 1])) --comma;
    if (comma <= floor || s[comma - 1] != ',') continue;
    size_t close = comma - 1;
    while (close > floor && IsSpace(s[close - 1])) --close;
    if (close > floor && (s[close - 1] == '}' || s[close - 1] == ']')) return close;
  }
  return std::string_view::npos;
}

}  // namespace json
