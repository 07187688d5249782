// Which vector instructions the scanning of JSON text uses. The widest set the CPU offers that
// pays is chosen when the program starts (AVX2 over AVX-512, which scans no faster); every level
// finds exactly the same things, so a level can be forced (tests, fuzzing, benchmarks) to
// compare them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

// x86 vector scanning is compiled in unless the build asks for the portable code alone
// (cmake -DTVANE_PORTABLE=ON) or the target is not x86 with SSE2.
#if !defined(TVANE_PORTABLE) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && \
    (defined(__GNUC__) || defined(__clang__))
#define TVANE_SCAN_X86 1
#else
#define TVANE_SCAN_X86 0
#endif

namespace json {

// From narrowest to widest: plain C++ reading 8 bytes at a time, then 16, 32 and 64-byte vectors.
enum class ScanLevel { kPortable, kSse2, kAvx2, kAvx512 };

// "portable", "sse2", "avx2" or "avx512".
std::string_view ScanLevelName(ScanLevel level);
std::optional<ScanLevel> ScanLevelNamed(std::string_view name);

// The levels this build and this CPU can run, narrowest first.
std::vector<ScanLevel> AvailableScanLevels();

ScanLevel ActiveScanLevel();

// Makes every later scan use `level`; false (nothing changed) when it is not available here.
bool UseScanLevel(ScanLevel level);

}  // namespace json
