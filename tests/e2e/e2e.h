// Shared helpers of the end-to-end tests.
#pragma once

#include <sys/stat.h>

#include <filesystem>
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

// The permission bits of a file, or 0 when it cannot be examined.
inline unsigned FileMode(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// Options of a run against the service, with the token "tok" and the document group "g1" configured.
inline testsupport::RunOptions WithService(const testsupport::FakeService& svc) {
  return {.env = {{"TERRAVANE_API_TOKEN", "tok"}, {"TERRAVANE_DOCUMENT_GROUP_ID", "g1"}}, .service = &svc};
}

}  // namespace e2e
