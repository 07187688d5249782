// Runs tvane's commands in this process, their requests answered by a MemoryTransport. Kept in
// this header alone: the support library sits below the commands and does not link them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmd/root.h"
#include "support/memory_transport.h"
#include "support/run_tvane.h"
#include "support/version.h"

namespace testsupport {

// A test that runs tvane's commands in-process against `svc`, with the token "tok" and the
// document group "g1" configured and a fresh home folder. The service addresses lie on the
// memory transport, with the paths that the fake HTTP service's bases give.
class CommandTest : public testing::Test {
 protected:
  static constexpr char kBase[] = "https://tvane.test";

  // Runs tvane with the arguments; `env` adds variables after the configured ones (or replaces
  // them), `input` is standard input.
  RunResult Run(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env = {},
                const std::string& input = "") {
    std::map<std::string, std::string> vars = {
        {"HOME", box.home().string()},
        {"TERRAVANE_API_TOKEN", "tok"},
        {"TERRAVANE_DOCUMENT_GROUP_ID", "g1"},
        {"TERRAVANE_INDEXING_API_BASE", std::string(kBase) + "/indexing"},
        {"TERRAVANE_PORTAL_API_BASE", std::string(kBase) + "/api"},
        {"TERRAVANE_LOGIN_URL", std::string(kBase) + "/v1/login"},
        {"TERRAVANE_RELEASE_VERSION_URL", std::string(kBase) + "/dist/tvane/VERSION"},
    };
    for (const auto& [name, value] : env) vars[name] = value;
    config::Environment environment{[vars](const std::string& name) -> std::optional<std::string> {
                                      const auto found = vars.find(name);
                                      if (found == vars.end()) return std::nullopt;
                                      return found->second;
                                    },
                                    box.work_dir().string()};
    std::istringstream in(input);
    std::ostringstream out, err;
    RunResult result;
    result.status = cmd::Execute(kVersion, args, {in, out, err}, svc, std::move(environment));
    result.out = out.str();
    result.err = err.str();
    return result;
  }

  // Standard output without the banner, which every run prints first.
  static std::string Body(const RunResult& r) {
    const std::string banner = kUserAgent + "\n--\n";
    if (!r.out.starts_with(banner)) return "<no banner>" + r.out;
    return r.out.substr(banner.size());
  }

  MemoryTransport svc;
  Sandbox box;
};

}  // namespace testsupport
