// The layout's classifier at each scan level: plain C++ on 8-byte words, SSE2 compares, and
// AVX2 and AVX-512 nibble lookups (two table lookups per byte give its classes at once).
#include "json/layout_scan.h"

#include <array>
#include <cstring>

#include "json/block_bits.h"
#include "json/scan_level.h"

#if TVANE_SCAN_X86
#include <immintrin.h>
#endif

namespace json {
namespace {

// The classes of a byte, as bits: what a lookup by its low nibble and one by its high nibble
// both hold. Each byte the layout stops at has a bit of its own pair of nibbles.
constexpr uint8_t kSpace = 0x01;     // ' '
constexpr uint8_t kControl = 0x02;   // '\t' '\n' '\r'
constexpr uint8_t kComma = 0x04;     // ','
constexpr uint8_t kColon = 0x08;     // ':'
constexpr uint8_t kCloser = 0x10;    // ']' '}'
constexpr uint8_t kQuote = 0x20;     // '"'
constexpr uint8_t kGap = kSpace | kControl | kComma | kColon;
constexpr uint8_t kEnd = kGap | kCloser;

constexpr std::array<uint8_t, 16> kByLow = {kSpace, 0, kQuote, 0, 0, 0, 0, 0, 0, kControl, kControl | kColon, 0,
                                            kComma, kControl | kCloser, 0, 0};
constexpr std::array<uint8_t, 16> kByHigh = {kControl, 0, kSpace | kComma | kQuote, kColon, 0, kCloser, 0, kCloser,
                                             0, 0, 0, 0, 0, 0, 0, 0};

constexpr uint8_t ClassOf(unsigned char c) { return kByLow[c & 15] & kByHigh[c >> 4]; }

// A table repeated for each 16-byte lane of a 64-byte vector.
constexpr std::array<uint8_t, 64> InEachLane(const std::array<uint8_t, 16>& t) {
  std::array<uint8_t, 64> r{};
  for (size_t k = 0; k < 64; ++k) r[k] = t[k % 16];
  return r;
}
constexpr std::array<uint8_t, 64> kByLowLanes = InEachLane(kByLow);
constexpr std::array<uint8_t, 64> kByHighLanes = InEachLane(kByHigh);

// The classes of the member loop's marker, as bits, found the same way (kMarkByLow and
// kMarkByHigh): each class is one high nibble or two times one or three low nibbles.
constexpr uint8_t kMarkQuote = 0x01;    // '"'
constexpr uint8_t kMarkSlash = 0x02;    // '\\'
constexpr uint8_t kMarkBlank = 0x04;    // ' '
constexpr uint8_t kMarkControl = 0x08;  // '\t' '\n' '\r'
constexpr uint8_t kMarkOpener = 0x10;   // '[' '{'
constexpr uint8_t kMarkCloser = 0x20;   // ']' '}'
constexpr uint8_t kMarkComma = 0x40;    // ','
constexpr uint8_t kMarkColon = 0x80;    // ':'
constexpr uint8_t kMarkSpace = kMarkBlank | kMarkControl;
constexpr uint8_t kMarkSep = kMarkComma | kMarkColon;

constexpr std::array<uint8_t, 16> kMarkByLow = {kMarkBlank, 0, kMarkQuote, 0, 0, 0, 0, 0, 0, kMarkControl,
                                                kMarkControl | kMarkColon, kMarkOpener, kMarkSlash | kMarkComma,
                                                kMarkControl | kMarkCloser, 0, 0};
constexpr std::array<uint8_t, 16> kMarkByHigh = {kMarkControl, 0, kMarkQuote | kMarkBlank | kMarkComma, kMarkColon, 0,
                                                 kMarkSlash | kMarkOpener | kMarkCloser, 0, kMarkOpener | kMarkCloser,
                                                 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<uint8_t, 64> kMarkByLowLanes = InEachLane(kMarkByLow);
constexpr std::array<uint8_t, 64> kMarkByHighLanes = InEachLane(kMarkByHigh);

// The bytes of a block by the classes the marker needs, bit k for byte k.
struct MarkBytes {
  uint64_t quotes, slashes;
  uint64_t blanks;  // white space and backslashes
  uint64_t before;  // ',' ':' '[' '{': what may stand before a string
  uint64_t after;   // ',' ':' ']' '}': what may stand after one
};

// The quotes of a block that no backslash escapes, after leaving out the bytes the carry does
// not keep.
inline uint64_t QuotesOf(MarkBytes* b, LayoutCarry* carry) {
  const uint64_t keep = carry->keep;
  carry->keep = ~uint64_t{0};
  b->quotes &= keep, b->slashes &= keep, b->blanks &= keep, b->before &= keep, b->after &= keep;
  // Mostly no backslash is near: nothing is escaped.
  if ((b->slashes | carry->escaped) == 0) return b->quotes;
  return b->quotes & ~EscapedBytes(b->slashes, &carry->escaped);
}

// The marks and odd bytes of a block from its classes, its quotes (QuotesOf) and their prefix
// XOR (PrefixXorByShifts or a faster equivalent, which each level computes in its own
// instructions), strings told apart with the state carried from the block before.
inline LayoutMarks MarksOf(const MarkBytes& b, uint64_t quotes, uint64_t prefix, LayoutCarry* carry) {
  const uint64_t inside = prefix ^ carry->in_string;  // opening quotes included
  carry->in_string = static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63);
  const uint64_t outside = ~(inside | quotes);
  const uint64_t openers = b.before & outside;
  const uint64_t enders = b.after & outside;
  const uint64_t closing = quotes & ~inside;
  const uint64_t after_opener = openers << 1 | carry->after_opener;
  const uint64_t after_close = closing << 1 | carry->after_close;
  carry->after_opener = openers >> 63;
  carry->after_close = closing >> 63;
  LayoutMarks m;
  m.marks = openers | enders;
  m.odd = (b.blanks & outside) | (quotes & inside & ~after_opener) | (after_close & ~enders);
  return m;
}


namespace portable {

constexpr std::array<uint8_t, 256> kClasses = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) t[c] = ClassOf(static_cast<unsigned char>(c));
  return t;
}();

// The bits of the bytes of w that hold `bit`, gathered into the low 8 bits (byte k to bit k).
inline uint64_t Gather(uint64_t w, unsigned bit) {
  return (((w >> bit) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
}

void Classify(const char* p, size_t blocks, LayoutBlock* out) {
  for (size_t n = 0; n < blocks; ++n, p += 64) {
    LayoutBlock m{};
    for (int k = 0; k < 8; ++k) {
      uint64_t w = 0;
      for (int j = 0; j < 8; ++j) w |= uint64_t{kClasses[static_cast<unsigned char>(p[8 * k + j])]} << (8 * j);
      // A byte is a gap or an end when any of its bits of those classes is set: fold them.
      const uint64_t gap = w & (kGap * 0x0101010101010101ull);
      const uint64_t end = w & (kEnd * 0x0101010101010101ull);
      const uint64_t gap_any = (gap + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull;
      const uint64_t end_any = (end + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull;
      m.quotes |= Gather(w, 5) << (8 * k);
      m.gaps |= Gather(gap_any, 7) << (8 * k);
      m.ends |= Gather(end_any, 7) << (8 * k);
    }
    out[n] = m;
  }
}

constexpr std::array<uint8_t, 256> kMarkClasses = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) t[c] = kMarkByLow[c & 15] & kMarkByHigh[c >> 4];
  return t;
}();

void Mark(const char* p, size_t blocks, LayoutMarks* out, LayoutCarry* carry) {
  for (size_t n = 0; n < blocks; ++n, p += 64) {
    MarkBytes m{};
    for (int k = 0; k < 8; ++k) {
      uint64_t w = 0;
      for (int j = 0; j < 8; ++j) w |= uint64_t{kMarkClasses[static_cast<unsigned char>(p[8 * k + j])]} << (8 * j);
      // Each class in bit 0 of its byte, classes folded into one.
      const uint64_t seps = w >> 6 | w >> 7;
      const uint64_t blanks = (w >> 1 | w >> 2 | w >> 3) & 0x0101010101010101ull;
      const uint64_t before = (seps | w >> 4) & 0x0101010101010101ull;
      const uint64_t after = (seps | w >> 5) & 0x0101010101010101ull;
      m.quotes |= Gather(w, 0) << (8 * k);
      m.slashes |= Gather(w, 1) << (8 * k);
      m.blanks |= Gather(blanks, 0) << (8 * k);
      m.before |= Gather(before, 0) << (8 * k);
      m.after |= Gather(after, 0) << (8 * k);
    }
    const uint64_t quotes = QuotesOf(&m, carry);
    out[n] = MarksOf(m, quotes, PrefixXorByShifts(quotes), carry);
  }
}

}  // namespace portable

#if TVANE_SCAN_X86

namespace sse2 {

void Classify(const char* p, size_t blocks, LayoutBlock* out) {
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i fold = _mm_set1_epi8(0x20);  // ']' | 0x20 == '}'
  const __m128i closer = _mm_set1_epi8('}');
  const __m128i quote = _mm_set1_epi8('"');
  for (size_t n = 0; n < blocks; ++n, p += 64) {
    LayoutBlock m{};
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i gap = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))),
          _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, colon)));
      const __m128i end = _mm_or_si128(gap, _mm_cmpeq_epi8(_mm_or_si128(v, fold), closer));
      auto bits = [k](__m128i eq) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(eq))) << (16 * k);
      };
      m.quotes |= bits(_mm_cmpeq_epi8(v, quote));
      m.gaps |= bits(gap);
      m.ends |= bits(end);
    }
    out[n] = m;
  }
}

void Mark(const char* p, size_t blocks, LayoutMarks* out, LayoutCarry* carry) {
  for (size_t n = 0; n < blocks; ++n, p += 64) {
    MarkBytes m{};
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      auto eq = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
      auto bits = [k](__m128i e) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(e))) << (16 * k);
      };
      const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));  // '[' | 0x20 == '{', ']' | 0x20 == '}'
      const __m128i slash = eq('\\');
      const __m128i seps = _mm_or_si128(eq(','), eq(':'));
      m.quotes |= bits(eq('"'));
      m.slashes |= bits(slash);
      const __m128i space = _mm_or_si128(_mm_or_si128(eq(' '), eq('\t')), _mm_or_si128(eq('\n'), eq('\r')));
      m.blanks |= bits(_mm_or_si128(space, slash));
      m.before |= bits(_mm_or_si128(seps, _mm_cmpeq_epi8(folded, _mm_set1_epi8('{'))));
      m.after |= bits(_mm_or_si128(seps, _mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))));
    }
    const uint64_t quotes = QuotesOf(&m, carry);
    out[n] = MarksOf(m, quotes, PrefixXorByShifts(quotes), carry);
  }
}

}  // namespace sse2

// The wider levels are compiled for their instructions here only; the CPU is asked before
// they are used.
#define TVANE_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt,pclmul")))
#define TVANE_AVX512 __attribute__((target("avx512f,avx512bw,avx2,bmi,bmi2,popcnt,pclmul")))

namespace avx2 {

// The classes of the 32 bytes at p, as bits of each byte: what the lookups by their low and by
// their high nibbles (by_low, by_high: a table in each lane) both hold.
TVANE_AVX2 inline __m256i Lookup(const char* p, __m256i by_low, __m256i by_high) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
  return _mm256_and_si256(_mm256_shuffle_epi8(by_low, v), _mm256_shuffle_epi8(by_high, high));
}

TVANE_AVX2 inline __m256i Table(const std::array<uint8_t, 64>& lanes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.data()));
}

// The classes of the 32 bytes at p (see kByLow, kByHigh).
TVANE_AVX2 inline __m256i Classes(const char* p) { return Lookup(p, Table(kByLowLanes), Table(kByHighLanes)); }

// Bit k set where byte k of c holds any of `classes`.
TVANE_AVX2 inline uint32_t Any(__m256i c, uint8_t classes) {
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(c, _mm256_set1_epi8(static_cast<char>(classes))),
                                         _mm256_setzero_si256());
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
}

TVANE_AVX2 void Classify(const char* p, size_t blocks, LayoutBlock* out) {
  for (size_t n = 0; n < blocks; ++n, p += 64) {
    const __m256i lo = Classes(p), hi = Classes(p + 32);
    out[n].quotes = Any(lo, kQuote) | uint64_t{Any(hi, kQuote)} << 32;
    out[n].gaps = Any(lo, kGap) | uint64_t{Any(hi, kGap)} << 32;
    out[n].ends = Any(lo, kEnd) | uint64_t{Any(hi, kEnd)} << 32;
  }
}

// The prefix XOR as a carry-less product with all ones (compiled with the AVX encoding of the
// loop that uses it: mixing in the older encoding stalls at every switch).
TVANE_AVX2 inline uint64_t PrefixXorByProduct(uint64_t x) {
  const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
  return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

// Bit k set where bit `bit` of byte k of c is set.
template <int bit>
TVANE_AVX2 inline uint32_t Bit(__m256i c) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(bit == 7 ? c : _mm256_slli_epi16(c, 7 - bit)));
}

TVANE_AVX2 void Mark(const char* p, size_t blocks, LayoutMarks* out, LayoutCarry* carry) {
  const __m256i by_low = Table(kMarkByLowLanes), by_high = Table(kMarkByHighLanes);
  for (size_t n = 0; n < blocks; ++n, p += 64) {
    const __m256i lo = Lookup(p, by_low, by_high), hi = Lookup(p + 32, by_low, by_high);
    auto both = [](uint32_t l, uint32_t h) { return l | uint64_t{h} << 32; };
    MarkBytes m;
    m.quotes = both(Bit<0>(lo), Bit<0>(hi));
    m.slashes = both(Bit<1>(lo), Bit<1>(hi));
    m.blanks = both(Any(lo, kMarkSpace | kMarkSlash), Any(hi, kMarkSpace | kMarkSlash));
    m.before = both(Any(lo, kMarkSep | kMarkOpener), Any(hi, kMarkSep | kMarkOpener));
    m.after = both(Any(lo, kMarkSep | kMarkCloser), Any(hi, kMarkSep | kMarkCloser));
    const uint64_t quotes = QuotesOf(&m, carry);
    out[n] = MarksOf(m, quotes, PrefixXorByProduct(quotes), carry);
  }
}

}  // namespace avx2

namespace avx512 {

// The classes of the 64 bytes at p (see avx2::Lookup).
TVANE_AVX512 inline __m512i Lookup(const char* p, __m512i by_low, __m512i by_high) {
  const __m512i v = _mm512_loadu_si512(p);
  const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v, 4), _mm512_set1_epi8(0x0F));
  return _mm512_and_si512(_mm512_shuffle_epi8(by_low, v), _mm512_shuffle_epi8(by_high, high));
}

TVANE_AVX512 void Classify(const char* p, size_t blocks, LayoutBlock* out) {
  const __m512i by_low = _mm512_loadu_si512(kByLowLanes.data());
  const __m512i by_high = _mm512_loadu_si512(kByHighLanes.data());
  for (size_t n = 0; n < blocks; ++n, p += 64) {
    const __m512i c = Lookup(p, by_low, by_high);
    out[n].quotes = _mm512_test_epi8_mask(c, _mm512_set1_epi8(kQuote));
    out[n].gaps = _mm512_test_epi8_mask(c, _mm512_set1_epi8(kGap));
    out[n].ends = _mm512_test_epi8_mask(c, _mm512_set1_epi8(kEnd));
  }
}

TVANE_AVX512 void Mark(const char* p, size_t blocks, LayoutMarks* out, LayoutCarry* carry) {
  const __m512i by_low = _mm512_loadu_si512(kMarkByLowLanes.data());
  const __m512i by_high = _mm512_loadu_si512(kMarkByHighLanes.data());
  for (size_t n = 0; n < blocks; ++n, p += 64) {
    const __m512i c = Lookup(p, by_low, by_high);
    auto any = [c](uint8_t classes) TVANE_AVX512 {
      return static_cast<uint64_t>(_mm512_test_epi8_mask(c, _mm512_set1_epi8(static_cast<char>(classes))));
    };
    MarkBytes m{any(kMarkQuote), any(kMarkSlash), any(kMarkSpace | kMarkSlash), any(kMarkSep | kMarkOpener),
                any(kMarkSep | kMarkCloser)};
    const uint64_t quotes = QuotesOf(&m, carry);
    out[n] = MarksOf(m, quotes, avx2::PrefixXorByProduct(quotes), carry);
  }
}

}  // namespace avx512

#endif  // TVANE_SCAN_X86

}  // namespace

LayoutMarker ActiveLayoutMarker() {
  switch (ActiveScanLevel()) {
#if TVANE_SCAN_X86
    case ScanLevel::kSse2: return sse2::Mark;
    case ScanLevel::kAvx2: return avx2::Mark;
    case ScanLevel::kAvx512: return avx512::Mark;
#endif
    default: return portable::Mark;
  }
}

LayoutClassifier ActiveLayoutClassifier() {
  switch (ActiveScanLevel()) {
#if TVANE_SCAN_X86
    case ScanLevel::kSse2: return sse2::Classify;
    case ScanLevel::kAvx2: return avx2::Classify;
    case ScanLevel::kAvx512: return avx512::Classify;
#endif
    default: return portable::Classify;
  }
}

}  // namespace json
