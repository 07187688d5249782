// Included by every fuzz target: the engine scans at the level named by the environment
// variable TVANE_SCAN_LEVEL (portable, sse2, avx2 or avx512), else at the widest the CPU offers.
// SameAtPortableLevel lets a target check that the portable scanning finds the same.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "json/scan_level.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* name = std::getenv("TVANE_SCAN_LEVEL")) {
    std::optional<json::ScanLevel> level = json::ScanLevelNamed(name);
    if (!level || !json::UseScanLevel(*level)) {
      std::fprintf(stderr, "scan level %s is not available here\n", name);
      std::exit(1);
    }
  }
  std::fprintf(stderr, "scan level: %.*s\n", static_cast<int>(json::ScanLevelName(json::ActiveScanLevel()).size()),
               json::ScanLevelName(json::ActiveScanLevel()).data());
  return 0;
}

// Whether work() gives the same at the portable level as at the active one.
template <class Work>
bool SameAtPortableLevel(const Work& work) {
  const json::ScanLevel active = json::ActiveScanLevel();
  if (active == json::ScanLevel::kPortable) return true;
  auto here = work();
  json::UseScanLevel(json::ScanLevel::kPortable);
  auto portable = work();
  json::UseScanLevel(active);
  return here == portable;
}
