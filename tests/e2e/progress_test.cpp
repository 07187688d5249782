// Page progress of the land-validation listing, shown only to a terminal.
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RecordedRequest;
using testsupport::RunOptions;
using testsupport::Sandbox;

// Three pages of one record each, the page number taken from the query.
void ServePages(FakeService& svc) {
  svc.On("GET", "/indexing/document-groups/G/land-validations/", [](const RecordedRequest& r) {
    size_t at = r.query.find("page=");
    std::string page = at == std::string::npos ? "?" : r.query.substr(at + 5, 1);
    return Answer::Json(R"({"total":25000,"data":[{"id":)" + page + "}]}");
  });
}

TEST(Progress, TerminalSeesPagesAndOutputIsUnchanged) {
  FakeService svc;
  ServePages(svc);
  Sandbox box;
  RunOptions options{.env = {{"TERRAVANE_DOCUMENT_GROUP_ID", "G"}}, .service = &svc};
  auto plain = box.Run({"landvalidations", "list", "all"}, options);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(e2e::Body(plain), "{\n  \"landvalidations\": [\n    {\n      \"id\": 1\n    },\n    {\n      \"id\": 2\n"
                              "    },\n    {\n      \"id\": 3\n    }\n  ]\n}\n\n");

  // Under a pseudo-terminal on standard error, standard output still goes to a file.
  std::string command = std::string(TVANE_BINARY) + " landvalidations list all > out.txt";
  auto tty = testsupport::RunProgram("/usr/bin/script", {"-q", "-e", "-c", command, "/dev/null"},
                                     box.Environment(options), box.work_dir());
  EXPECT_EQ(tty.status, 0) << tty.err;
  EXPECT_EQ(Sandbox::ReadFile(box.work_dir() / "out.txt"), plain.out);
  EXPECT_EQ(tty.out,
            "\rFetching land validations: page 1\x1b[K"
            "\rFetching land validations: page 2 of 3\x1b[K"
            "\rFetching land validations: page 3 of 3\x1b[K"
            "\r\x1b[K");
}

}  // namespace
