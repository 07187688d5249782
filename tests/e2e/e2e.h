// Shared helpers of the end-to-end tests.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_service.h"
#include "support/run_tvane.h"
#include "support/version.h"

namespace e2e {

using testsupport::kUserAgent;
using testsupport::kVersion;
using testsupport::OtherVersion;
inline const std::string kBanner = kUserAgent + "\n--\n";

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
