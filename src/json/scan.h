// Low-level scanning of raw JSON text: finding where values end without
// building anything, decoding string tokens and formatting numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/text.h"
#include "json/scan_level.h"

#if TVANE_SCAN_X86
#include <emmintrin.h>
#endif

namespace json {

// True for the bytes JSON counts as white space.
constexpr bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// True for the bytes that can begin a JSON value.
constexpr bool IsValueStart(char c) {
  return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' ||
         c == 'f' || c == 'n';
}

// True for the bytes that end a number or word token.
constexpr bool IsTokenEnd(char c) {
  return IsSpace(c) || c == ',' || c == ':' || c == ']' || c == '}';
}

// Index of the first byte at or after i that is not white space.
inline size_t SkipSpace(std::string_view s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

// Places in a large array where a second thread may take up its elements: the bytes the element
// at s[start] begins with, up to its first ':' (an object's first member name), when they are
// 2 to 32 bytes ("" otherwise); and the first place from `from` on, within a few megabytes,
// just past a '}' or ']' that a comma and then those bytes follow (white space aside), reading
// nothing before `floor`, or npos.
std::string_view ElementShape(std::string_view s, size_t start);
size_t PlaceBefore(std::string_view s, size_t floor, size_t from, std::string_view shape);

// StringClose for any string, backslashes included, read 64 bytes at a time with the active
// scan level.
size_t StringCloseEscaped(std::string_view s, size_t i);

namespace scan_internal {
// Whether StringClose first looks 16 bytes at a time inline: at every level but the portable one.
extern bool g_probe;
}  // namespace scan_internal

// Index of the quote that closes the string token opened at s[i], or npos when unterminated.
// Strings without backslashes, the common case, are read here 16 bytes at a time.
inline size_t StringClose(std::string_view s, size_t i) {
#if TVANE_SCAN_X86
  if (scan_internal::g_probe) {
    const char* p = s.data() + i + 1;
    const char* e = s.data() + s.size();
    while (e - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
      const unsigned slashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      if ((quotes | slashes) != 0) {
        if (quotes != 0 && (slashes & ((quotes & (0u - quotes)) - 1)) == 0) {
          return static_cast<size_t>(p - s.data()) + static_cast<size_t>(__builtin_ctz(quotes));
        }
        break;
      }
      p += 16;
    }
  }
#endif
  return StringCloseEscaped(s, i);
}

// Index just past the string token whose opening quote is at i; s.size() when unterminated.
inline size_t StringEnd(std::string_view s, size_t i) {
  size_t close = StringClose(s, i);
  return close == std::string_view::npos ? s.size() : close + 1;
}

// Index just past the object or array whose bracket is at s[i] (brackets counted, strings
// skipped), or s.size() when it is not closed; read with the active scan level.
size_t ContainerEnd(std::string_view s, size_t i);

namespace scan_internal {
// Where a ChildEnds scan stands, and the children it found in its last step.
struct ChildScan {
  static constexpr size_t kFill = 32;
  size_t pos = 0;  // the next byte to read
  size_t depth = 1;
  size_t open = 0;  // where the child being read began
  bool in_string = false;
  bool escaped = false;
  bool done = false;
  size_t count = 0;
  // A block of 64 bytes adds at most 32 children past the ones asked for.
  size_t starts[kFill + 32];
  size_t ends[kFill + 32];
};
}  // namespace scan_internal

// The ends of the containers that stand directly inside one object or array, found by one scan
// that moves on with the walk through it, in place of a scan of each child of its own. The
// scan starts at the first child asked for; the positions asked for must not decrease.
class ChildEnds {
 public:
  // `most`: the walk is expected to go through most of the children (it asks for each one's end
  // as it comes), so the scan looks for many from the start; otherwise it looks for few at first,
  // so that a walk stopped early scans little ahead.
  explicit ChildEnds(std::string_view s, bool most = false)
      : s_(s), want_(most ? scan_internal::ChildScan::kFill / 2 : 0) {}
  ChildEnds(const ChildEnds&) = delete;
  ChildEnds& operator=(const ChildEnds&) = delete;

  // ContainerEnd(s, p) for the object or array whose bracket at s[p] stands directly in the
  // enclosing one, outside strings (ContainerEnd itself for any other p).
  size_t ContainerEndAt(size_t p);

 private:
  std::string_view s_;
  bool started_ = false;
  size_t want_ = 0;
  size_t at_ = 0;
  scan_internal::ChildScan scan_;
};

// Index just past the value that begins at i: a whole string, object or array (brackets
// counted, strings skipped), or a number or word up to the next token end. Never recurses.
size_t ValueEnd(std::string_view s, size_t i);

// Index just past the first value in s after leading white space, or npos when s holds none.
size_t FirstValueEnd(std::string_view s, size_t* start);

// Appends the decoded content of a string token (quotes included in raw) to out: escapes
// resolved, \u surrogate pairs joined, lone surrogates as U+FFFD, other bytes unchanged.
void AppendUnescaped(std::string_view raw, std::string* out);
std::string Unescape(std::string_view raw);

// The decoded content of a string token (quotes included): a view into the token when it holds
// no backslash, as most do; otherwise Unescape's result, kept in *scratch.
inline std::string_view StringContent(std::string_view token, std::string* scratch) {
  if (token.size() >= 2 && token.back() == '"' && token.find('\\') == std::string_view::npos) {
    return token.substr(1, token.size() - 2);
  }
  *scratch = Unescape(token);
  return *scratch;
}

// True when s is an optional minus followed by one or more digits.
bool IsIntegerLiteral(std::string_view s);

// Reads a decimal number from the start of s; nullopt when s does not begin with one.
// Out-of-range magnitudes read as infinity or zero, as strtod does.
std::optional<double> ReadDouble(std::string_view s);

// Reads s as a whole decimal number: an optional sign, digits with an optional decimal point
// (".5" and "5." included) and an optional exponent; nullopt for anything else, such as "1.5x",
// "nan", "inf", "0x10" or "". Out-of-range magnitudes read as ReadDouble reads them.
std::optional<double> ReadNumber(std::string_view s);

// The integer value of a number literal: exact for integer literals (saturated at the int64
// range), otherwise the truncated double; 0 when s is not a number.
int64_t ReadInt(std::string_view s);

// Shortest text that reads back as d, in plain decimal notation (no exponent).
std::string FormatPlain(double d);

// Shortest text that reads back as d, with exponent notation (1e+21, 1e-7) for non-zero
// magnitudes below 1e-6 or from 1e21 up, plain decimal otherwise.
std::string FormatInContainer(double d);

using base::Reserve;

// Makes room for `more` bytes after the current end, at least doubling the room when it grows.
inline void ReserveMore(std::string* s, size_t more) {
  if (s->size() + more > s->capacity()) Reserve(s, 2 * (s->size() + more));
}

// ValueEnd(s, i) for a value that stands directly in the container whose children `ends` finds.
inline size_t ChildEnd(std::string_view s, size_t i, ChildEnds& ends) {
  if (i < s.size() && (s[i] == '{' || s[i] == '[')) return ends.ContainerEndAt(i);
  return ValueEnd(s, i);
}

// Walks the members of the object whose '{' is at s[i], calling fn(key, value_start,
// value_end) with the key's token (quotes included) until fn returns false. Returns the index
// just past the closing '}', or npos when fn stopped the walk or the object is malformed.
// A fn that takes only (key, value_start) is called before the value's end is looked for, so
// that a walk stopped at a member never scans that member's value.
template <class Fn>
size_t WalkObject(std::string_view s, size_t i, Fn&& fn) {
  ChildEnds ends(s, !std::is_invocable_v<Fn&, std::string_view, size_t>);
  size_t j = i + 1;
  for (;;) {
    j = SkipSpace(s, j);
    if (j >= s.size()) return std::string_view::npos;
    char c = s[j];
    if (c == '}') return j + 1;
    if (c == ',') {
      ++j;
      continue;
    }
    if (c != '"') return std::string_view::npos;
    size_t key_end = StringEnd(s, j);
    std::string_view key = s.substr(j, key_end - j);
    j = SkipSpace(s, key_end);
    if (j >= s.size() || s[j] != ':') return std::string_view::npos;
    j = SkipSpace(s, j + 1);
    if (j >= s.size()) return std::string_view::npos;
    if constexpr (std::is_invocable_v<Fn&, std::string_view, size_t>) {
      if (!fn(key, j)) return std::string_view::npos;
      j = ChildEnd(s, j, ends);
    } else {
      size_t value_end = ChildEnd(s, j, ends);
      if (!fn(key, j, value_end)) return std::string_view::npos;
      j = value_end;
    }
  }
}

// Walks the elements of the array whose '[' is at s[i], calling fn(start, end) until it
// returns false. Returns as WalkObject does; a fn that takes only (start) is called before
// the element's end is looked for.
template <class Fn>
size_t WalkArray(std::string_view s, size_t i, Fn&& fn) {
  ChildEnds ends(s, !std::is_invocable_v<Fn&, size_t>);
  size_t j = i + 1;
  for (;;) {
    j = SkipSpace(s, j);
    if (j >= s.size()) return std::string_view::npos;
    char c = s[j];
    if (c == ']') return j + 1;
    if (c == ',') {
      ++j;
      continue;
    }
    if (c == '}' || c == ':') return std::string_view::npos;
    if constexpr (std::is_invocable_v<Fn&, size_t>) {
      if (!fn(j)) return std::string_view::npos;
      j = ChildEnd(s, j, ends);
    } else {
      size_t end = ChildEnd(s, j, ends);
      if (!fn(j, end)) return std::string_view::npos;
      j = end;
    }
  }
}

}  // namespace json
