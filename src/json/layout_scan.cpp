// The layout's classifier at each scan level: plain C++ on 8-byte words, SSE2 compares, and
// AVX2 and AVX-512 nibble lookups (two table lookups per byte give its classes at once).
#include "json/layout_scan.h"

#include <array>
#include <cstring>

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

}  // namespace sse2

// The wider levels are compiled for their instructions here only; the CPU is asked before
// they are used.
#define TVANE_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define TVANE_AVX512 __attribute__((target("avx512f,avx512bw,avx2,bmi,bmi2,popcnt")))

namespace avx2 {

// The classes of the 32 bytes of v, as bits of each byte (see kByLow, kByHigh).
TVANE_AVX2 inline __m256i Classes(__m256i v) {
  const __m256i by_low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kByLowLanes.data()));
  const __m256i by_high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kByHighLanes.data()));
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
  return _mm256_and_si256(_mm256_shuffle_epi8(by_low, v), _mm256_shuffle_epi8(by_high, high));
}

// Bit k set where byte k of c holds any of `classes`.
TVANE_AVX2 inline uint32_t Any(__m256i c, uint8_t classes) {
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(c, _mm256_set1_epi8(static_cast<char>(classes))),
                                         _mm256_setzero_si256());
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
}

TVANE_AVX2 void Classify(const char* p, size_t blocks, LayoutBlock* out) {
  for (size_t n = 0; n < blocks; ++n, p += 64) {
    const __m256i lo = Classes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    const __m256i hi = Classes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
    out[n].quotes = Any(lo, kQuote) | uint64_t{Any(hi, kQuote)} << 32;
    out[n].gaps = Any(lo, kGap) | uint64_t{Any(hi, kGap)} << 32;
    out[n].ends = Any(lo, kEnd) | uint64_t{Any(hi, kEnd)} << 32;
  }
}

}  // namespace avx2

namespace avx512 {

TVANE_AVX512 void Classify(const char* p, size_t blocks, LayoutBlock* out) {
  const __m512i by_low = _mm512_loadu_si512(kByLowLanes.data());
  const __m512i by_high = _mm512_loadu_si512(kByHighLanes.data());
  for (size_t n = 0; n < blocks; ++n, p += 64) {
    const __m512i v = _mm512_loadu_si512(p);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v, 4), _mm512_set1_epi8(0x0F));
    const __m512i c = _mm512_and_si512(_mm512_shuffle_epi8(by_low, v), _mm512_shuffle_epi8(by_high, high));
    out[n].quotes = _mm512_test_epi8_mask(c, _mm512_set1_epi8(kQuote));
    out[n].gaps = _mm512_test_epi8_mask(c, _mm512_set1_epi8(kGap));
    out[n].ends = _mm512_test_epi8_mask(c, _mm512_set1_epi8(kEnd));
  }
}

}  // namespace avx512

#endif  // TVANE_SCAN_X86

}  // namespace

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
