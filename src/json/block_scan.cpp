// Finding where strings and containers end, 64 bytes at a time, with one set of loops compiled
// for each scan level: plain C++ on 8-byte words, SSE2, AVX2 and AVX-512. The level is chosen
// when the program starts from what the CPU offers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "json/block_bits.h"
#include "json/block_cursor.h"
#include "json/scan.h"
#include "json/scan_level.h"

#if TVANE_SCAN_X86
#include <immintrin.h>
#endif

namespace json {
namespace {

// Bit masks of the 64 bytes of a block: bit k stands for byte k.
struct Block {
  uint64_t quotes = 0, slashes = 0, opens = 0, closes = 0;
};

struct Kernels {
  size_t (*string_close)(const char* b, const char* e, const char* p);
  size_t (*container_end)(std::string_view s, size_t i);
  void (*child_spans)(std::string_view s, scan_internal::ChildScan* st, size_t want);
  scan_internal::CursorKernels cursor;
};

namespace portable {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// The 8 bytes at p as a word whose lowest byte is p[0].
inline uint64_t Load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// One bit per byte of w equal to c, bit k for byte k; exact, with no carries between bytes.
inline uint64_t Equal8(uint64_t w, unsigned char c) {
  const uint64_t t = w ^ (kOnes * c);
  const uint64_t nonzero = ((t & kLow7) + kLow7) | t;
  const uint64_t high = ~nonzero & ~kLow7;  // the top bit of each byte equal to c
  return ((high >> 7) * 0x0102040810204080ull) >> 56;
}

inline Block Classify(const char* p) {
  Block m;
  for (int k = 0; k < 8; ++k) {
    const uint64_t w = Load8(p + 8 * k);
    const uint64_t folded = w | (kOnes * 0x20);  // '[' | 0x20 == '{', ']' | 0x20 == '}'
    m.quotes |= Equal8(w, '"') << (8 * k);
    m.slashes |= Equal8(w, '\\') << (8 * k);
    m.opens |= Equal8(folded, '{') << (8 * k);
    m.closes |= Equal8(folded, '}') << (8 * k);
  }
  return m;
}

inline uint64_t PrefixXor(uint64_t x) { return PrefixXorByShifts(x); }

#include "json/block_scan_loops.inc"

}  // namespace portable

#if TVANE_SCAN_X86

namespace sse2 {

inline Block Classify(const char* p) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('\\');
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i fold = _mm_set1_epi8(0x20);
  Block m;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i folded = _mm_or_si128(v, fold);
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

inline uint64_t PrefixXor(uint64_t x) { return PrefixXorByShifts(x); }

#include "json/block_scan_loops.inc"

}  // namespace sse2

// The wider levels are compiled for their instructions here only; the CPU is asked before
// they are used. Carry-less multiplication by all ones gives the prefix parity in one step.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt,pclmul"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt,pclmul")
#endif

namespace avx2 {

inline Block Classify(const char* p) {
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i slash = _mm256_set1_epi8('\\');
  const __m256i open = _mm256_set1_epi8('{');
  const __m256i close = _mm256_set1_epi8('}');
  const __m256i fold = _mm256_set1_epi8(0x20);
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  auto bits = [](__m256i a, __m256i b, __m256i c) {
    const uint64_t low = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, c)));
    const uint64_t high = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, c)));
    return low | (high << 32);
  };
  const __m256i flo = _mm256_or_si256(lo, fold);
  const __m256i fhi = _mm256_or_si256(hi, fold);
  Block m;
  m.quotes = bits(lo, hi, quote);
  m.slashes = bits(lo, hi, slash);
  m.opens = bits(flo, fhi, open);
  m.closes = bits(flo, fhi, close);
  return m;
}

inline uint64_t PrefixXor(uint64_t x) {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
  return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

#include "json/block_scan_loops.inc"

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx2,bmi,bmi2,popcnt,pclmul"))), \
                             apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx2,bmi,bmi2,popcnt,pclmul")
#endif

namespace avx512 {

inline Block Classify(const char* p) {
  const __m512i v = _mm512_loadu_si512(p);
  const __m512i folded = _mm512_or_si512(v, _mm512_set1_epi8(0x20));
  Block m;
  m.quotes = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"'));
  m.slashes = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\'));
  m.opens = _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('{'));
  m.closes = _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('}'));
  return m;
}

using avx2::PrefixXor;

#include "json/block_scan_loops.inc"

}  // namespace avx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // TVANE_SCAN_X86

const Kernels* KernelsOf(ScanLevel level) {
  switch (level) {
#if TVANE_SCAN_X86
    case ScanLevel::kSse2: return &sse2::kKernels;
    case ScanLevel::kAvx2: return &avx2::kKernels;
    case ScanLevel::kAvx512: return &avx512::kKernels;
#endif
    default: return &portable::kKernels;
  }
}

bool Supported(ScanLevel level) {
  switch (level) {
    case ScanLevel::kPortable: return true;
#if TVANE_SCAN_X86
    case ScanLevel::kSse2: return true;
    case ScanLevel::kAvx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul");
    case ScanLevel::kAvx512:
      return Supported(ScanLevel::kAvx2) && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    default: return false;
  }
}

constexpr ScanLevel kLevels[] = {ScanLevel::kPortable, ScanLevel::kSse2, ScanLevel::kAvx2, ScanLevel::kAvx512};
constexpr std::string_view kNames[] = {"portable", "sse2", "avx2", "avx512"};

// The portable loops until the CPU has been asked, which happens before main.
ScanLevel g_level = ScanLevel::kPortable;
const Kernels* g_kernels = &portable::kKernels;

// The level the program starts at: the widest the CPU offers, except that AVX2 is preferred to
// AVX-512, which does not pay here (bench/scan_levels.sh): its one 64-byte compare replaces two
// 32-byte ones, but a block's time goes to the mask arithmetic after the compares, the same at
// both levels.
ScanLevel StartLevel() {
  const std::vector<ScanLevel> levels = AvailableScanLevels();
  if (levels.back() == ScanLevel::kAvx512) return ScanLevel::kAvx2;
  return levels.back();
}

[[maybe_unused]] const bool g_chosen_at_start = UseScanLevel(StartLevel());

}  // namespace

namespace scan_internal {
bool g_probe = false;
const CursorKernels* g_cursor = &portable::kKernels.cursor;
}  // namespace scan_internal

std::string_view ScanLevelName(ScanLevel level) { return kNames[static_cast<int>(level)]; }

std::optional<ScanLevel> ScanLevelNamed(std::string_view name) {
  for (ScanLevel level : kLevels) {
    if (ScanLevelName(level) == name) return level;
  }
  return std::nullopt;
}

std::vector<ScanLevel> AvailableScanLevels() {
  std::vector<ScanLevel> levels;
  for (ScanLevel level : kLevels) {
    if (Supported(level)) levels.push_back(level);
  }
  return levels;
}

ScanLevel ActiveScanLevel() { return g_level; }

bool UseScanLevel(ScanLevel level) {
  if (!Supported(level)) return false;
  g_level = level;
  g_kernels = KernelsOf(level);
  scan_internal::g_cursor = &g_kernels->cursor;
  scan_internal::g_probe = level != ScanLevel::kPortable;
  return true;
}

size_t StringCloseEscaped(std::string_view s, size_t i) {
  const char* b = s.data();
  return g_kernels->string_close(b, b + s.size(), b + i + 1);
}

size_t ContainerEnd(std::string_view s, size_t i) { return g_kernels->container_end(s, i); }


size_t ChildEnds::ContainerEndAt(size_t p) {
  if (!started_) {
    started_ = true;
    scan_.pos = p;
  }
  for (;;) {
    while (at_ < scan_.count && scan_.starts[at_] < p) ++at_;
    if (at_ < scan_.count) return scan_.starts[at_] == p ? scan_.ends[at_] : ContainerEnd(s_, p);
    if (scan_.done) return ContainerEnd(s_, p);
    want_ = want_ == 0 ? 1 : std::min(2 * want_, scan_internal::ChildScan::kFill);
    g_kernels->child_spans(s_, &scan_, want_);
    at_ = 0;
  }
}

}  // namespace json
