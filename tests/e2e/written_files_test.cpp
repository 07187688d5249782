// Files the program writes (exports, asset files, temporary PDFs) appear whole or not at all: an
// export only from an answer that succeeded, nothing half-written after a failed write or an
// interrupted run, and no temporary file left behind.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Answer;
using testsupport::RecordedRequest;
using testsupport::RunResult;
using testsupport::Sandbox;

const std::string kGroup = "/indexing/document-groups/g1";
const std::string kOld = "yesterday's export\n";

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The last line of a text that ends with a line break.
std::string LastLine(const std::string& text) {
  if (text.empty() || text.back() != '\n') return "<no final line break>" + text;
  const size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

// An export command, the route that its answer comes from, and an answer that it saves.
struct Export {
  std::vector<std::string> args;  // the file name is added at the end
  std::string route;
  std::string answer;  // "V" stands for a string value
  std::string page;    // how the reason for a failure starts

  Answer With(const std::string& value, int status = 200) const {
    std::string body = answer;
    body.replace(body.find('V'), 1, value);
    return Answer::Json(body, status);
  }
};

const std::vector<Export> kExports = {
    {{"batch", "export", "b1"}, kGroup + "/batches/b1", R"({"id":"b1","name":"V","documents":[]})", ""},
    {{"autocompletes", "export", "all"}, kGroup + "/auto-completes", R"([{"id":1,"type":"city","value":"V"}])", ""},
    {{"landvalidations", "export", "all"}, kGroup + "/land-validations/", R"({"total":1,"data":[{"id":"V"}]})",
     "page 1 of 1: "},
};

class WrittenFiles : public e2e::ServiceTest {
 protected:
  // Runs tvane with a file size limit (what a full disk does to a write, without one).
  RunResult RunWithFileSizeLimit(const std::vector<std::string>& args, int bytes) {
    std::vector<std::string> argv = {"--fsize=" + std::to_string(bytes), TVANE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProgram("/usr/bin/prlimit", argv, box.Environment(e2e::WithService(svc)),
                                   box.work_dir());
  }
};

TEST_F(WrittenFiles, AnExportIsWrittenOnlyFromAnAnswerThatSucceeded) {
  struct Failure {
    Answer answer;
    std::string why;  // after "keep.json was not written: "
  };
  const std::vector<Failure> failures = {
      {Answer::Json(R"({"status":404,"error":"Not Found","message":"No such batch"})", 404),
       "the service answered 404: No such batch"},
      {Answer::Json(R"({"error":"token expired"})", 401), "the service answered 401: token expired"},
      {Answer::Text("<html>\r\nBad Gateway</html>", "text/html", 502), "the service answered 502"},
      // The service's words stay on one line and carry no terminal controls.
      {Answer::Json(R"({"message":"line one\r\nline two\u001b[2J"})", 500),
       "the service answered 500: line one  line two [2J"},
      {Answer::Drop(), "no response from the service: "},
  };
  const fs::path file = box.work_dir() / "keep.json";
  for (const Export& e : kExports) {
    for (const Failure& f : failures) {
      Sandbox::WriteFile(file, kOld);
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
      svc.On("GET", e.route, f.answer);
      std::vector<std::string> args = e.args;
      args.push_back("keep.json");
      RunResult r = Run(args);
      const std::string what = e.args[0] + " / " + f.why;
      EXPECT_EQ(r.status, 0) << what;
      EXPECT_EQ(e2e::Body(r), "") << what;
      EXPECT_TRUE(LastLine(r.err).starts_with("keep.json was not written: " + e.page + f.why)) << what << "\n" << r.err;
      // A refused token adds a hint; no answer, the line that says so.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), f.answer.drop || f.answer.status == 401 ? 2 : 1)
          << what << "\n" << r.err;
      EXPECT_EQ(Sandbox::ReadFile(file), kOld) << what;
      EXPECT_EQ(Names(box.work_dir()), std::vector<std::string>{"keep.json"}) << what;
    }
    // A 2xx answer replaces the file, which keeps its permissions.
    svc.On("GET", e.route, e.With("new", 203));
    std::vector<std::string> args = e.args;
    args.push_back("keep.json");
    RunResult r = Run(args);
    EXPECT_EQ(r.err, "") << e.args[0];
    EXPECT_NE(Sandbox::ReadFile(file).find("\"new\""), std::string::npos) << e.args[0];
    EXPECT_EQ(e2e::FileMode(file), 0600u) << e.args[0];
    EXPECT_EQ(Names(box.work_dir()), std::vector<std::string>{"keep.json"});
  }
}

// Every page must come for a land validation export; a listing shows what came and names the
// pages that did not.
TEST_F(WrittenFiles, LandValidationsNameThePagesThatFailed) {
  const std::string route = kGroup + "/land-validations/";
  svc.On("GET", route, [](const RecordedRequest& r) {
    if (r.query.find("page=2&") != std::string::npos) return Answer::Json(R"({"message":"busy"})", 503);
    if (r.query.find("page=4&") != std::string::npos) return Answer::Drop();
    return Answer::Json(R"({"total":40000,"data":[{"id":1}]})");
  });
  Sandbox::WriteFile(box.work_dir() / "lv.json", kOld);
  RunResult r = Run({"landvalidations", "export", "all", "lv.json"});
  EXPECT_EQ(e2e::Body(r), "");
  EXPECT_TRUE(LastLine(r.err).starts_with(
      "lv.json was not written: page 2 of 4: the service answered 503: busy; page 4 of 4: no response from the "
      "service: "))
      << r.err;
  EXPECT_EQ(Sandbox::ReadFile(box.work_dir() / "lv.json"), kOld);

  r = Run({"landvalidations", "list", "all", "--csv"});
  EXPECT_EQ(e2e::Body(r), "1,,\"\"\n1,,\"\"\n");
  EXPECT_TRUE(LastLine(r.err).starts_with(
      "The list is incomplete: page 2 of 4: the service answered 503: busy; page 4 of 4: no response from the "
      "service: "))
      << r.err;

  svc.On("GET", route, Answer::Json(R"({"message":"denied"})", 403));
  r = Run({"landvalidations", "list", "all"});
  EXPECT_EQ(e2e::Body(r), "{\n  \"landvalidations\": null\n}\n\n");
  EXPECT_EQ(r.err,
            "Hint: the service refused the token: run `tvane login`\n"
            "The list is incomplete: page 1 of 1: the service answered 403: denied\n");
}

TEST_F(WrittenFiles, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  svc.On("GET", kGroup + "/documents/D/assets", Answer::Json(R"({"pdf":{"id":"p1"}})"));
  svc.On("GET", kGroup + "/documents/D/assets/p1", Answer::Text(std::string(5000, '%'), "application/pdf"));
  for (const Export& e : kExports) svc.On("GET", e.route, e.With(std::string(5000, 'x')));
  const std::string tmp = box.tmp_dir().string();
  struct Case {
    std::vector<std::string> args;
    std::string out;  // "#" stands for a run of digits
  };
  // Whether the text is the pattern with its "#" replaced by one or more digits.
  const auto matches = [](const std::string& text, const std::string& pattern) {
    const size_t hash = pattern.find('#');
    if (hash == std::string::npos) return text == pattern;
    const std::string head = pattern.substr(0, hash);
    const std::string tail = pattern.substr(hash + 1);
    if (text.size() <= head.size() + tail.size() || !text.starts_with(head) || !text.ends_with(tail)) return false;
    const std::string digits = text.substr(head.size(), text.size() - head.size() - tail.size());
    return digits.find_first_not_of("0123456789") == std::string::npos;
  };
  std::vector<Case> cases;
  for (const Export& e : kExports) {
    std::vector<std::string> args = e.args;
    args.push_back("keep.json");
    cases.push_back({args, "write keep.json: file too large\n"});
  }
  cases.push_back({{"document", "asset", "D", "p1", "--file", "keep.json"}, "write keep.json: file too large\n"});
  cases.push_back({{"document", "asset", "D", "p1"}, "write " + tmp + "/tvane#: file too large\n"});
  cases.push_back({{"document", "pdf", "D", "--open"}, "write " + tmp + "/D.#.pdf: file too large\n"});
  for (const Case& c : cases) {
    Sandbox::WriteFile(box.work_dir() / "keep.json", kOld);
    RunResult r = RunWithFileSizeLimit(c.args, 1000);
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_TRUE(matches(e2e::Body(r), c.out)) << e2e::Body(r);
    EXPECT_EQ(Sandbox::ReadFile(box.work_dir() / "keep.json"), kOld);
    EXPECT_EQ(Names(box.work_dir()), std::vector<std::string>{"keep.json"});
    EXPECT_TRUE(Names(box.tmp_dir()).empty());
  }

  // A device is written in place; its failure is told the same way.
  for (const Export& e : kExports) {
    std::vector<std::string> args = e.args;
    args.push_back("/dev/full");
    EXPECT_EQ(e2e::Body(Run(args)), "write /dev/full: no space left on device\n") << e.args[0];
  }
  EXPECT_EQ(e2e::Body(Run({"document", "asset", "D", "p1", "--file", "/dev/full"})),
            "write /dev/full: no space left on device\n");
}

// SIGINT or SIGTERM while the answer is awaited removes the temporary file and ends the run as
// the signal does (status 128 + the signal's number).
TEST_F(WrittenFiles, AnInterruptedRunLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    std::vector<std::string> args;
    std::string slow_route;  // answered only after the signal was sent
    bool in_tmp;             // the file goes to the temporary folder
    std::string input;       // standard input
  };
  const std::vector<Case> cases = {
      {{"batch", "export", "b1", "keep.json"}, kGroup + "/batches/b1", false},
      {{"autocompletes", "export", "all", "keep.json"}, kGroup + "/auto-completes", false},
      {{"landvalidations", "export", "all", "keep.json"}, kGroup + "/land-validations/", false},
      {{"document", "asset", "D", "p1", "--file", "keep.json"}, kGroup + "/documents/D/assets/p1", false},
      {{"document", "pdf", "D"}, kGroup + "/documents/D/assets/p1", true},
      // Several PDFs written side by side, each on a thread of its own.
      {{"document", "pdf", "-"}, kGroup + "/documents/D/assets/p1", true, "D\nD\nD\nD\nD\nD\nD\nD\nD\nD\n"},
  };
  svc.On("GET", kGroup + "/documents/D/assets", Answer::Json(R"({"pdf":{"id":"p1"}})"));
  std::atomic<pid_t> pid{0};
  testsupport::RunOptions options = e2e::WithService(svc);
  options.started = [&pid](pid_t started) { pid = started; };
  for (int signal_number : {SIGINT, SIGTERM}) {
    for (const Case& c : cases) {
      svc.On("GET", c.slow_route, [&pid, signal_number](const RecordedRequest&) {
        // The request may come before the runner has told the process id of this run.
        for (int i = 0; pid == 0 && i < 500; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (pid != 0) kill(pid, signal_number);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return Answer::Json(R"({"id":"late"})");
      });
      Sandbox::WriteFile(box.work_dir() / "keep.json", kOld);
      pid = 0;
      options.input = c.input;
      RunResult r = box.Run(c.args, options);
      EXPECT_EQ(r.status, 128 + signal_number) << c.args[0] << " " << c.args[1];
      EXPECT_EQ(Sandbox::ReadFile(box.work_dir() / "keep.json"), kOld);
      EXPECT_EQ(Names(box.work_dir()), std::vector<std::string>{"keep.json"}) << c.args[0] << " " << c.args[1];
      EXPECT_TRUE(Names(box.tmp_dir()).empty()) << c.args[0] << " " << c.args[1];
    }
  }
}

}  // namespace
