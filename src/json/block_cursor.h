// Reading a large text forward once, with the bytes that matter to a walk (quotes, brackets,
// backslashes, and whether each byte stands in a string) worked out 64 at a time: a walk that
// goes through most of a text asks where strings close and containers end without scanning
// any byte twice.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/scan.h"
#include "json/scan_level.h"

#if TVANE_SCAN_X86
#include <emmintrin.h>
#endif

namespace json {

namespace scan_internal {

// What a byte is to a forward walk.
enum ByteClass : uint8_t {
  kSpace = 1,       // white space
  kValueStart = 2,  // can begin a value
  kTokenEnd = 4,    // ends a number or word (IsTokenEnd)
  kTokenOdd = 8,    // read otherwise by the classes than inside a number or word: '"', '\\', '{', '['
};

constexpr uint8_t ClassOf(char c) {
  return static_cast<uint8_t>((IsSpace(c) ? kSpace : 0) | (IsValueStart(c) ? kValueStart : 0) |
                              (IsTokenEnd(c) ? kTokenEnd : 0) |
                              (c == '"' || c == '\\' || c == '{' || c == '[' ? kTokenOdd : 0));
}

struct ByteClasses {
  uint8_t of[256];
  constexpr ByteClasses() : of() {
    for (int c = 0; c < 256; ++c) of[c] = ClassOf(static_cast<char>(c));
  }
};
inline constexpr ByteClasses kByteClasses;

inline uint8_t Class(char c) { return kByteClasses.of[static_cast<unsigned char>(c)]; }

// The blocks classified at a time, at most.
constexpr size_t kWindow = 256;

// The classes of the 64 bytes of each block of a window, bit k standing for byte k.
struct WindowMasks {
  uint64_t quotes[kWindow];  // quotes that no backslash escapes
  uint64_t inside[kWindow];  // within a string: an opening quote and the bytes up to its closing quote
  uint64_t opens[kWindow];   // '{' and '[' outside strings
  uint64_t closes[kWindow];  // '}' and ']' outside strings
  uint64_t stray[kWindow];   // backslashes outside strings
};

// What one block hands on to the next: an escape begun at its end, and whether it ends in a
// string (all ones) or not (zero).
struct ClassifyState {
  uint64_t escape = 0;
  uint64_t inside = 0;
};

// The loops of the active scan level that a cursor runs.
struct CursorKernels {
  // Classifies n consecutive blocks of 64 bytes from p into the masks' blocks from `at` on.
  void (*classify)(const char* p, size_t n, ClassifyState* state, WindowMasks* out, size_t at);
  // Where the blocks at..at+n of the masks bring *depth to zero at a closing bracket, the first
  // block read from the bits in `from` on: the index of the byte after that bracket, counted
  // from block at's start, or npos with *depth the depth after the last block; kStray when a
  // backslash stands outside strings on the way.
  size_t (*close_in)(const WindowMasks* m, size_t at, size_t n, uint64_t from, int64_t* depth);
};
constexpr size_t kStray = ~size_t{0} - 1;
extern const CursorKernels* g_cursor;

}  // namespace scan_internal

// A forward reading of s from s[from], which must stand outside strings (the bracket of a
// container to be walked). Strings are found by the parity of the quotes from there on, as
// ContainerEnd finds them from a container's bracket: for JSON text both agree everywhere. The
// positions asked for must not go back before the block of any position asked for earlier.
class BlockCursor {
 public:
  BlockCursor(std::string_view s, size_t from);
  BlockCursor(const BlockCursor&) = delete;
  BlockCursor& operator=(const BlockCursor&) = delete;

  const char* end() const { return end_; }

  // Once `quit` is seen set, the blocks classified from then on read as a backslash outside
  // strings and a quote at every byte: a walk gives up within a few steps.
  void QuitWhen(const std::atomic<bool>* quit) { quit_ = quit; }

  // The first byte at or after p that is not white space, or end().
  __attribute__((always_inline)) const char* SkipSpace(const char* p) const {
    while (p != end_ && (scan_internal::Class(*p) & scan_internal::kSpace) != 0) ++p;
    return p;
  }

  // ValueEnd for the value whose first byte is at p (one that can begin a value), or nullptr
  // where the walk could read the text otherwise than ValueEnd: a string or container that
  // the text ends in, a Close that cannot be taken, a number or word that holds a byte the
  // classes read otherwise or that runs to the end of the text.
  __attribute__((always_inline)) const char* ValueEnd(const char* p) {
    const char c = *p;
    if (c == '"') {
      const char* close = QuoteFrom(p + 1);
      return close == nullptr ? nullptr : close + 1;
    }
    if (c == '{' || c == '[') return Close(p, 0);
    ++p;
#if TVANE_SCAN_X86
    if (scan_internal::g_probe && end_ - p >= 16) {
      // The next 16 bytes at once: where the first byte that ends the token, or that the walk
      // reads otherwise, or that is a control or non-ASCII byte, stands.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
      const __m128i stops = _mm_or_si128(
          _mm_or_si128(_mm_cmpgt_epi8(_mm_set1_epi8(0x21), v),
                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8(':')))),
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('}')), _mm_cmpeq_epi8(folded, _mm_set1_epi8('{'))),
                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
      const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(stops));
      p += m == 0 ? 16 : __builtin_ctz(m);
    }
#endif
    for (; p != end_; ++p) {
      const uint8_t k = scan_internal::Class(*p);
      if ((k & scan_internal::kTokenEnd) != 0) return p;
      if ((k & scan_internal::kTokenOdd) != 0) return nullptr;
    }
    return nullptr;
  }

  // The first quote at or after p that no backslash escapes, or nullptr when the text ends
  // first.
  __attribute__((always_inline)) const char* QuoteFrom(const char* p) {
    const uint64_t ahead = QuotesAhead(p);
    if (ahead != 0) return p + __builtin_ctzll(ahead);
    size_t block = Offset(p) >> 6;
    if (block >= blocks_) return nullptr;
    uint64_t m = masks_.quotes[Window(block)] & (~uint64_t{0} << (Offset(p) & 63));
    while (m == 0) {
      if (++block >= blocks_) return nullptr;
      m = masks_.quotes[Window(block)];
    }
    return At(block, static_cast<unsigned>(__builtin_ctzll(m)));
  }

  // The unescaped quotes of the 64 bytes from p on, bit k for p[k], read from p's block and the
  // next at once when the window holds both (0 when it does not): most strings close within
  // them, wherever they begin in their block, and a compact member's quotes mostly all stand
  // there.
  __attribute__((always_inline)) uint64_t QuotesAhead(const char* p) const {
    const size_t offset = Offset(p);
    const size_t w = (offset >> 6) - first_;  // past count_ for a block before the window too
    if (w >= count_ || w + 1 == count_) return 0;
    return static_cast<uint64_t>(
        (static_cast<unsigned __int128>(masks_.quotes[w + 1]) << 64 | masks_.quotes[w]) >> (offset & 63));
  }

  // Just past the bracket that brings the depth to zero, reading on from p with the depth
  // before p at `depth` (0 when p is the bracket that opens the container, 1 when p stands
  // inside it after one of its values). nullptr when the text ends first, when p stands in a
  // string by the quotes before it (text that is not JSON put the parity out of step with the
  // walk), or when a backslash stands outside strings on the way, which ContainerEnd reads
  // byte by byte: the caller then reads the text as ContainerEnd does.
  const char* Close(const char* p, size_t depth);

 private:
  size_t Offset(const char* p) const { return static_cast<size_t>(reinterpret_cast<uintptr_t>(p) - origin_); }
  const char* At(size_t block, unsigned bit) const {
    return reinterpret_cast<const char*>(origin_ + block * 64 + bit);
  }
  // The index of `block` in the window, which is moved on to hold it.
  size_t Window(size_t block) {
    if (block - first_ >= count_) Fill(block);
    return block - first_;
  }
  // Classifies the windows up to the one that holds `block`.
  void Fill(size_t block);

  uintptr_t origin_;       // the address of the 64-byte line that holds s[from]
  const char* begin_;      // s[from]
  const char* end_;        // just past the text
  size_t blocks_;          // blocks from origin_ to the end of the text
  size_t first_ = 0;       // the first block of the window
  size_t count_ = 0;       // blocks classified in the window
  size_t next_size_ = 4;   // the next window's blocks: small first, so that a short walk reads little ahead
  scan_internal::ClassifyState state_;
  const std::atomic<bool>* quit_ = nullptr;
  scan_internal::WindowMasks masks_;
};

}  // namespace json
