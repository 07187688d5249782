// Shared helpers of the end-to-end tests.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_service.h"
#include "support/run_tvane.h"

namespace e2e {

// This build's version, as the build gives it to the program.
inline const std::string kVersion = TVANE_VERSION;
// What the program calls itself in its banner and in the User-Agent of its requests.
inline const std::string kUserAgent = "Terravane CLI (" + kVersion + ")";
inline const std::string kBanner = kUserAgent + "\n--\n";

// A version `steps` patch releases after this build's (before it, for a negative number), where
// the count goes below zero taking from the minor and then the major number.
inline std::string OtherVersion(int steps) {
  int major = 0, minor = 0, patch = 0;
  std::sscanf(TVANE_VERSION, "%d.%d.%d", &major, &minor, &patch);
  patch += steps;
  if (patch < 0 && minor > 0) --minor, patch = 99;
  if (patch < 0 && major > 0) --major, minor = 99, patch = 99;
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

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

// A test that runs tvane in a sandbox against a fake service, configured as WithService says;
// `env` adds variables after those, `https` has the service speak HTTPS.
class ServiceTest : public testing::Test {
 protected:
  testsupport::RunResult Run(const std::vector<std::string>& args,
                             std::vector<std::pair<std::string, std::string>> env = {}, bool https = false) {
    testsupport::RunOptions options = WithService(svc);
    options.https = https;
    for (auto& e : env) options.env.push_back(std::move(e));
    return box.Run(args, options);
  }

  testsupport::FakeService svc;
  testsupport::Sandbox box;
};

}  // namespace e2e
