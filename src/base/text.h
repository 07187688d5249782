// Small text helpers every layer shares: UTF-8, hex digits, ASCII case, trimming, backslash
// escapes and array indexes. Bytes are taken as they are; nothing here depends on the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The white space a trim removes unless told otherwise: space, \t, \n, \r, \f and \v.
inline constexpr std::string_view kBlanks = " \t\n\r\f\v";

// The length of the valid UTF-8 sequence that starts at s[i]: 1 for an ASCII byte, 2 to 4 for a
// well-formed longer one, 0 where the bytes are no valid sequence (a stray continuation byte, an
// overlong form, a surrogate, past U+10FFFF, or cut off by the end of s).
inline size_t Utf8Length(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = byte(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
    return 0;
  }
  return n;
}

// Appends the UTF-8 form of a code point; a surrogate or a number past U+10FFFF becomes U+FFFD.
void AppendUtf8(uint32_t code_point, std::string* out);

// The value of a hex digit (either case); -1 for any other byte.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the lowest `digits` hex digits of value, in lower case unless `upper`: AppendHex(0x1f, 4)
// gives "001f".
inline void AppendHex(uint32_t value, int digits, std::string* out, bool upper = false) {
  const char* digit = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out->push_back(digit[(value >> shift) & 0xF]);
}

// Reads exactly `digits` hex digits at s[*pos] into *value and moves past them; false, with *pos
// and *value unspecified, when they are not all there.
bool ReadHex(std::string_view s, size_t* pos, int digits, uint32_t* value);

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// The text with A-Z (or a-z) changed; every other byte stays.
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);
// Equal when A-Z and a-z are taken as the same.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The text without the given bytes at its ends (or only at its end).
std::string_view Trim(std::string_view s, std::string_view blanks = kBlanks);
std::string_view TrimRight(std::string_view s, std::string_view blanks = kBlanks);

// Decodes a \u escape whose four hex digits start at s[*pos], joining a UTF-16 surrogate pair
// written as two escapes (a lone surrogate gives U+FFFD), and moves past it; false, leaving *pos,
// when the four digits are not there.
bool AppendUnicodeEscape(std::string_view s, size_t* pos, std::string* out);

// Which backslash escapes a quoted text knows besides \b \f \n \r \t and \uXXXX.
struct Escapes {
  bool long_unicode = false;  // \UXXXXXXXX, eight hex digits
};

// Appends the body of a double-quoted string with its backslash escapes decoded, as JSON writes
// them: \b \f \n \r \t, \uXXXX (a UTF-16 surrogate pair written as two escapes gives one
// character, a lone surrogate gives U+FFFD), and a backslash before any other character stands
// for that character. Returns false when an escape is malformed (\u or \U without all its hex
// digits, or a lone backslash at the end); that escape's letter is appended in its place and
// decoding goes on, so a reader that forgives such text can use what was appended.
bool AppendUnescaped(std::string_view body, std::string* out, Escapes escapes = {});

// Makes room in s for at least n bytes without moving it again until then. Buffers of many
// megabytes are backed by huge pages where the system allows it: writing hundreds of MB into
// fresh memory otherwise spends most of its time in page faults.
void Reserve(std::string* s, size_t n);

// An array index written as decimal digits only ("0", "17", "007"); nullopt for anything else,
// a sign, blanks, an empty text or more than 18 digits (too large to be any array's index).
std::optional<size_t> ParseIndex(std::string_view s);

}  // namespace base
