// What a run loads and how its requests reach the service: commands that send nothing never load
// libcurl, and TVANE_FRESH_CONNECTIONS gives every call a connection of its own.
#include <gtest/gtest.h>

#include <set>

#include "e2e.h"

namespace {

using testsupport::Answer;

// A service whose land validations run to three pages.
class Startup : public e2e::ServiceTest {
 protected:
  void SetUp() override { svc.SetDefault(Answer::Json(R"({"total":25000,"data":[]})")); }
};

const std::vector<std::string> kThreePages = {"landvalidations", "list", "all"};

// The dynamic loader names every library it opens on standard error when LD_DEBUG=files. zlib,
// which decodes compressed answers, comes with libcurl.
TEST_F(Startup, OnlyCommandsThatSendRequestsLoadLibcurl) {
  struct Case {
    std::vector<std::string> args;
    bool loads_curl;
  };
  const Case cases[] = {
      {{"version"}, false},
      {{"--help"}, false},
      {{"help"}, false},
      {{"completion", "bash"}, false},
      {kThreePages, true},
  };
  for (const auto& c : cases) {
    const auto r = Run(c.args, {{"LD_DEBUG", "files"}});
    EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
    EXPECT_EQ(r.err.find("libcurl") != std::string::npos, c.loads_curl) << c.args[0];
    EXPECT_EQ(r.err.find("libz.so") != std::string::npos, c.loads_curl) << c.args[0];
  }
}

TEST_F(Startup, FreshConnectionsSwitchGivesEveryCallItsOwnConnection) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    size_t connections;
  };
  const Case cases[] = {
      {{}, 1},
      {{{"TVANE_FRESH_CONNECTIONS", "0"}}, 1},
      {{{"TVANE_FRESH_CONNECTIONS", "1"}}, 3},
  };
  for (const auto& c : cases) {
    svc.ClearRequests();
    const auto r = Run(kThreePages, c.env, /*https=*/true);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto reqs = svc.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    std::set<int> ports;
    for (const auto& req : reqs) ports.insert(req.remote_port);
    EXPECT_EQ(ports.size(), c.connections) << c.env.size();
  }
}

// The search request, whose errors go to standard output, still goes out on the run's pool.
TEST_F(Startup, SearchAndItsDocumentIdsShareOneConnection) {
  const auto r = Run({"search", "create", "--grantor", "SMITH", "--docids"}, {}, /*https=*/true);
  EXPECT_EQ(r.status, 0) << r.err;
  const auto reqs = svc.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].remote_port, reqs[1].remote_port);
}

}  // namespace
