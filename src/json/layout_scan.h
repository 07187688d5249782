// The bytes the indented layout stops at, found 64 bytes at a time with the active scan level.
#pragma once

#include <cstddef>
#include <cstdint>

namespace json {

// What the layout looks for in 64 bytes of text, bit k standing for byte k.
struct LayoutBlock {
  uint64_t quotes;  // '"'
  uint64_t gaps;    // white space, ',' and ':': passed over between values
  uint64_t ends;    // the bytes that end a number or word: the gaps, ']' and '}'
};

// Classifies `blocks` whole blocks of 64 bytes from p into out[0, blocks).
using LayoutClassifier = void (*)(const char* p, size_t blocks, LayoutBlock* out);

// The classifier of the scan level in use now.
LayoutClassifier ActiveLayoutClassifier();

// What the member loop of the standard layout reads of 64 bytes of compact text, with the
// insides of strings told apart (bit k standing for byte k).
struct LayoutMarks {
  uint64_t marks;  // ',' ':' '[' ']' '{' '}' outside strings
  // The bytes the loop leaves to the general steps: white space and backslashes outside
  // strings, a quote that opens a string anywhere but right after ',' ':' '[' '{', and the
  // byte after a closing quote unless it is ',' ':' ']' '}'. Before the first of them every
  // run of bytes between two marks is empty, a whole string or a token without quotes.
  uint64_t odd;
};

// What one block hands on to the next. The first block of a run keeps only the bytes in
// `keep` and starts outside any string; `after_opener` then says, by its bit for the first kept
// byte, whether the byte before it is ',' ':' '[' or '{' outside a string.
struct LayoutCarry {
  uint64_t keep = ~uint64_t{0};
  uint64_t after_opener = 0;  // the bit of the byte after ',' ':' '[' '{'
  uint64_t after_close = 0;   // the bit of the byte after a closing quote
  uint64_t escaped = 0;       // the first byte is escaped
  uint64_t in_string = 0;     // all ones while inside a string
};

// Marks `blocks` whole blocks of 64 bytes from p into out[0, blocks), going on from carry.
using LayoutMarker = void (*)(const char* p, size_t blocks, LayoutMarks* out, LayoutCarry* carry);

// The marker of the scan level in use now.
LayoutMarker ActiveLayoutMarker();

}  // namespace json
