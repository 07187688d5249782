#include "json/scan.h"

#include <emmintrin.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/text.h"

namespace json {
namespace {

inline const char* FindQuote(const char* p, const char* e) {
  const __m128i quote = _mm_set1_epi8('"');
  while (p + 16 <= e) {
    unsigned m = _mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), quote));
    if (m) return p + __builtin_ctz(m);
    p += 16;
  }
  while (p < e && *p != '"') ++p;
  return p;
}

size_t TokenEnd(std::string_view s, size_t i) {
  ++i;
  while (i < s.size() && !IsTokenEnd(s[i])) ++i;
  return i;
}

// Bit masks of the 64 bytes at p: quotes, backslashes, opening and closing brackets.
struct Block {
  uint64_t quotes = 0, slashes = 0, opens = 0, closes = 0;
};

inline Block Classify(const char* p) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('\\');
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i fold = _mm_set1_epi8(0x20);  // '[' | 0x20 == '{', ']' | 0x20 == '}'
  Block m;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i folded = _mm_or_si128(v, fold);
    auto bits = [k](__m128i eq) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(eq))) << (16 * k);
    };
    m.quotes |= bits(_mm_cmpeq_epi8(v, quote));
    m.slashes |= bits(_mm_cmpeq_epi8(v, slash));
    m.opens |= bits(_mm_cmpeq_epi8(folded, open));
    m.closes |= bits(_mm_cmpeq_epi8(folded, close));
  }
  return m;
}

// Bit i set where an odd number of the bits 0..i of x are set: the bytes from an opening
// quote up to (not including) its closing quote.
inline uint64_t PrefixXor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Bit i set where byte i is escaped: it follows a run of backslashes of odd length that
// starts in this block or, through `carry`, in the previous one. `carry` comes out set when the
// block ends in such a run, so that the next block's first byte is escaped.
inline uint64_t EscapedBytes(uint64_t slashes, uint64_t* carry) {
  constexpr uint64_t kEven = 0x5555555555555555ull;
  slashes &= ~*carry;  // a backslash escaped by the previous block starts no run
  uint64_t follows = (slashes << 1) | *carry;
  uint64_t odd_starts = slashes & ~kEven & ~follows;
  uint64_t even_runs = 0;
  *carry = __builtin_add_overflow(odd_starts, slashes, &even_runs);
  return (kEven ^ (even_runs << 1)) & follows;
}

// Finds the end of the object or array at s[i] 64 bytes at a time: quotes are told from
// escaped ones and strings found by the parity of the quotes before each byte, all with bit
// masks. A block with a backslash outside a string (not valid JSON) is read byte by byte, so
// that such a backslash escapes nothing, as everywhere else in the engine.
__attribute__((target("popcnt"))) size_t ContainerEnd(std::string_view s, size_t i) {
  const char* b = s.data();
  const char* e = b + s.size();
  const char* p = b + i + 1;
  size_t depth = 1;
  bool in_string = false;
  bool escaped = false;
  // Advances p byte by byte up to end; the index after the closing bracket when found there.
  auto Bytewise = [&](const char* end) -> const char* {
    for (; p < end; ++p) {
      char c = *p;
      if (in_string) {
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          in_string = false;
        }
      } else if (c == '"') {
        in_string = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return p + 1;
      }
    }
    return nullptr;
  };
  while (p + 64 <= e) {
    Block m = Classify(p);
    uint64_t carry = escaped;
    uint64_t quotes = m.quotes & ~EscapedBytes(m.slashes, &carry);
    uint64_t inside = PrefixXor(quotes) ^ (in_string ? ~uint64_t{0} : 0);
    if ((m.slashes & ~inside) == 0) {
      uint64_t opens = m.opens & ~inside;
      uint64_t closes = m.closes & ~inside;
      in_string = inside >> 63;
      escaped = carry;
      // Depth changes only at brackets; when the closes can bring it to zero, find where.
      if (closes && static_cast<size_t>(__builtin_popcountll(closes)) >= depth) {
        uint64_t all = opens | closes;
        while (all) {
          unsigned k = __builtin_ctzll(all);
          if ((opens >> k) & 1) {
            ++depth;
          } else if (--depth == 0) {
            return p + k + 1 - b;
          }
          all &= all - 1;
        }
      } else {
        depth += __builtin_popcountll(opens);
        depth -= __builtin_popcountll(closes);
      }
      p += 64;
      continue;
    }
    if (const char* end = Bytewise(p + 64)) return end - b;
  }
  if (const char* end = Bytewise(e)) return end - b;
  return s.size();
}

}  // namespace

size_t StringCloseEscaped(std::string_view s, size_t i) {
  const char* b = s.data();
  const char* e = b + s.size();
  const char* start = b + i + 1;
  const char* p = start;
  for (;;) {
    const char* q = FindQuote(p, e);
    if (q >= e) return std::string_view::npos;
    const char* r = q;
    while (r > start && r[-1] == '\\') --r;
    if (((q - r) & 1) == 0) return q - b;
    p = q + 1;
  }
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
