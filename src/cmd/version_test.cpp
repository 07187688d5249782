// version check run in-process against the in-memory release version file: the local and the
// remote version, and the advice when the remote one is newer.
#include <gtest/gtest.h>

#include "support/in_process.h"

namespace {

using testsupport::Answer;
using Version = testsupport::CommandTest;

const std::string kAdvice =
    "Remote appears to be newer than local, you should probably update. You can do so by running the version "
    "update command.\n";

TEST_F(Version, CheckComparesWithTheRelease) {
  const std::string local = testsupport::kVersion, next = testsupport::OtherVersion(1),
                    earlier = testsupport::OtherVersion(-1), next_minor = testsupport::NextMinorVersion();
  struct Case {
    Answer answer;
    std::string remote_line, tail;
  } cases[] = {
      {Answer::Text(next + "\n"), "v" + next, kAdvice},
      {Answer::Text("v" + local), "v" + local, ""},
      {Answer::Text("  " + next_minor + "\n"), "v" + next_minor + ".0", kAdvice},
      {Answer::Text(next + "-beta.1"), "v" + next + "-beta.1", kAdvice},
      {Answer::Text("v" + local + "-rc.1"), "v" + local + "-rc.1", ""},
      {Answer::Text(earlier + "+build.7"), "v" + earlier, ""},
      {Answer::Text("<html>Not Found</html>", "text/html", 404), "", ""},
      {Answer::Text(""), "", "Could not determine the latest version.\n"},
  };
  for (const auto& c : cases) {
    svc.ClearRequests();
    svc.On("GET", "/dist/tvane/VERSION", c.answer);
    auto r = Run({"version", "check"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), "Local version is: v" + local + "\nRemote version is: " + c.remote_line + "\n" + c.tail)
        << c.answer.body;
    auto reqs = svc.RequestsTo("/dist/tvane/VERSION");
    ASSERT_EQ(reqs.size(), 1u);
    // No token, no content type, and the HTTP client's own identification.
    EXPECT_TRUE(reqs[0].headers.empty());
  }
}

}  // namespace
