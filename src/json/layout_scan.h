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

}  // namespace json
