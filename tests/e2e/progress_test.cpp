// Page progress of the land-validation listing, shown only to a terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RecordedRequest;
using testsupport::RunOptions;
using testsupport::Sandbox;

// Three pages of one record each, the page number taken from the query. `on_page_2` runs
// before the second page is answered.
void ServePages(FakeService& svc, std::function<void()> on_page_2 = nullptr) {
  svc.On("GET", "/indexing/document-groups/G/land-validations/", [on_page_2](const RecordedRequest& r) {
    size_t at = r.query.find("page=");
    std::string page = at == std::string::npos ? "?" : r.query.substr(at + 5, 1);
    if (page == "2" && on_page_2) on_page_2();
    return Answer::Json(R"({"total":25000,"data":[{"id":)" + page + "}]}");
  });
}

// Runs the command under a pseudo-terminal on standard error, standard output going to out.txt;
// the shell writes its process id to pid.txt and gives it to tvane. Returns what the terminal showed.
// `to_file` false: standard output goes to the terminal as well.
testsupport::RunResult AtTerminal(const Sandbox& box, const RunOptions& options, const std::string& args,
                                  bool to_file = true) {
  std::string command =
      "echo $$ > pid.txt; exec " + std::string(TVANE_BINARY) + " " + args + (to_file ? " > out.txt" : "");
  return testsupport::RunProgram("/usr/bin/script", {"-q", "-e", "-c", command, "/dev/null"},
                                 box.Environment(options), box.work_dir());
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
  auto tty = AtTerminal(box, options, "landvalidations list all");
  EXPECT_EQ(tty.status, 0) << tty.err;
  EXPECT_EQ(Sandbox::ReadFile(box.work_dir() / "out.txt"), plain.out);
  EXPECT_EQ(tty.out,
            "\rFetching land validations: page 1\x1b[K"
            "\rFetching land validations: page 2 of 3\x1b[K"
            "\rFetching land validations: page 3 of 3\x1b[K"
            "\r\x1b[K");
}

// With standard output on the terminal too, the JSON list is printed as the pages come and the
// line would fall between its lines: it is not shown. The CSV listing prints at the end and shows it.
TEST(Progress, ListPrintedToTheTerminalShowsNoLine) {
  FakeService svc;
  ServePages(svc);
  Sandbox box;
  RunOptions options{.env = {{"TERRAVANE_DOCUMENT_GROUP_ID", "G"}}, .service = &svc};
  auto json = AtTerminal(box, options, "landvalidations list all", false);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.find("Fetching"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"id\": 3"), std::string::npos) << json.out;

  auto csv = AtTerminal(box, options, "landvalidations list all --csv", false);
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find("\rFetching land validations: page 3 of 3\x1b[K\r\x1b[K"), std::string::npos) << csv.out;
}

TEST(Progress, NoneOnADumbTerminal) {
  FakeService svc;
  ServePages(svc);
  Sandbox box;
  RunOptions options{.env = {{"TERRAVANE_DOCUMENT_GROUP_ID", "G"}, {"TERM", "dumb"}}, .service = &svc};
  auto tty = AtTerminal(box, options, "landvalidations list all");
  EXPECT_EQ(tty.status, 0) << tty.err;
  EXPECT_EQ(tty.out, "");
  EXPECT_NE(Sandbox::ReadFile(box.work_dir() / "out.txt").find("\"id\": 3"), std::string::npos);
}

// Ctrl-C while a page is awaited: the line is taken back before the program ends by the signal,
// and an export leaves no file behind.
TEST(Progress, InterruptClearsTheLine) {
  for (const std::string args : {"landvalidations list all", "landvalidations export all lv.json"}) {
    Sandbox box;
    FakeService svc;
    ServePages(svc, [&box] { ::kill(std::stoi(Sandbox::ReadFile(box.work_dir() / "pid.txt")), SIGINT); });
    RunOptions options{.env = {{"TERRAVANE_DOCUMENT_GROUP_ID", "G"}}, .service = &svc};
    auto tty = AtTerminal(box, options, args);
    EXPECT_EQ(tty.status, 130) << args;
    EXPECT_EQ(tty.out, "\rFetching land validations: page 1\x1b[K\rFetching land validations: page 2 of 3\x1b[K\r\x1b[K")
        << args;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(box.work_dir())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"out.txt", "pid.txt"})) << args;
  }
}

}  // namespace
