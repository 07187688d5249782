// Bit arithmetic on the masks of 64-byte blocks of JSON text, shared by the scanners that find
// where strings end (block_scan.cpp) and by the layout's classifier (layout_scan.cpp).
#pragma once

#include <cstdint>

namespace json {

// Bit i set where byte i is escaped: it follows a run of backslashes of odd length that
// starts in this block or, through `carry`, in the previous one. `carry` comes out set when the
// block ends in such a run, so that the next block's first byte is escaped.
inline uint64_t EscapedBytes(uint64_t slashes, uint64_t* carry) {
  constexpr uint64_t kEven = 0x5555555555555555ull;
  slashes &= ~*carry;  // a backslash escaped by the previous block starts no run
  const uint64_t follows = (slashes << 1) | *carry;
  const uint64_t odd_starts = slashes & ~kEven & ~follows;
  uint64_t even_runs = 0;
  *carry = __builtin_add_overflow(odd_starts, slashes, &even_runs);
  return (kEven ^ (even_runs << 1)) & follows;
}

// Bit i set where an odd number of the bits 0..i of x are set: the bytes from an opening
// quote up to (not including) its closing quote.
inline uint64_t PrefixXorByShifts(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

}  // namespace json
