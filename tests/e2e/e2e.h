// Shared helpers of the end-to-end tests.
#pragma once

#include <string>

#include "support/fake_service.h"
#include "support/run_tvane.h"

namespace e2e {

inline const std::string kBanner = "Terravane CLI (0.0.29)\n--\n";

// Standard output without the banner, which every run prints first.
inline std::string Body(const testsupport::RunResult& r) {
  if (r.out.compare(0, kBanner.size(), kBanner) != 0) return "<no banner>" + r.out;
  return r.out.substr(kBanner.size());
}

}  // namespace e2e
