// Standard output that cannot be written: a full device and a reader that goes away, seen from
// the shell that runs tvane.
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using testsupport::Answer;

const std::string kDocs = "/indexing/document-groups/g1/documents/";

// A versions answer whose indented form is about 3 MB: far more than the output buffer and a
// pipe hold, so that writing fails in the middle of the output, not only at its end.
std::string LongAnswer() {
  std::string body = "[";
  for (int i = 0; i < 100000; ++i) {
    if (i > 0) body += ',';
    body.append(R"({"version":)").append(std::to_string(i)).append("}");
  }
  return body + "]";
}

// A versions answer of about 10 MB, which is laid out on two threads in parts taken in turn,
// and its indented form as one thread writes it: names and strings holding brackets, commas and
// escaped quotes, and short arrays on one line.
std::pair<std::string, std::string> LargeAnswer() {
  std::string body = "[", want = "[\n";
  for (int i = 0; i < 180000; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0) body += ',', want += ",\n";
    body.append(R"({"version":)").append(n).append(R"(,"note":"a],{\"b\":[","lots":[1,)").append(n).append("]}");
    want.append("  {\n    \"version\": ").append(n).append(",\n    \"note\": \"a],{\\\"b\\\":[\",\n");
    want.append("    \"lots\": [1, ").append(n).append("]\n  }");
  }
  return {body + "]", want + "\n]\n"};
}

class Output : public e2e::ServiceTest {
 protected:
  // Runs `script` in bash with tvane's path and `args` as the positional parameters.
  testsupport::RunResult Shell(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"-c", script, "bash", TVANE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProgram("/bin/bash", argv, box.Environment(e2e::WithService(svc)), box.work_dir());
  }
};

TEST_F(Output, FullDeviceIsReportedWithStatusOne) {
  svc.On("GET", kDocs + "short/versions", Answer::Json(R"([{"version":1}])"));
  svc.On("GET", kDocs + "long/versions", Answer::Json(LongAnswer()));
  box.WriteFile(box.work_dir() / "batch.json", R"({"documents":[)" + LongAnswer() + "]}");
  const std::string error = "Error: write standard output: no space left on device\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;  // tvane's standard error
  } cases[] = {
      {{"document", "versions", "short"}, error},  // fails when the output is flushed at the end
      {{"document", "versions", "long"}, error},   // fails in the middle, reported once
      {{"version"}, error},
      // Written straight from the file, and from the pieces of an array built of its values.
      {{"batchfile", "find", "batch.json", "documents"}, error},
      {{"batchfile", "find", "batch.json", "documents.0.#(version>5)#"}, error},
      {{"no-such-command"}, "Error: unknown command \"no-such-command\" for \"tvane\"\n"
                            "Run 'tvane --help' for usage.\n" + error},
  };
  for (const auto& c : cases) {
    auto r = Shell(R"("$@" > /dev/full; echo "status $?")", c.args);
    EXPECT_EQ(r.out, "status 1\n") << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
}

TEST_F(Output, WorkGoesOnWhenItsProgressCannotBeWritten) {
  const std::string list = "/indexing/document-groups/g1/auto-completes";
  svc.On("POST", list, Answer::Json(R"({"id":9})"));
  box.WriteFile(box.work_dir() / "in.json", R"({"autocompletes":[{"type":"t","value":"a"},{"type":"t","value":"b"}]})");
  auto r = Shell(R"("$@" > /dev/full; echo "status $?")", {"autocompletes", "import", "in.json"});
  EXPECT_EQ(r.out, "status 1\n");
  EXPECT_EQ(r.err, "Error: write standard output: no space left on device\n");
  EXPECT_EQ(svc.RequestsTo(list).size(), 2u) << "every entry is still sent";
}

TEST_F(Output, LargeAnswerIsPrintedAsItsLayoutWhole) {
  const auto [body, layout] = LargeAnswer();
  svc.On("GET", kDocs + "large/versions", Answer::Json(body));
  auto r = Run({"document", "versions", "large"});
  EXPECT_EQ(r.status, 0);
  // The command ends what it prints with a line break of its own.
  const std::string want = e2e::kBanner + layout + "\n";
  ASSERT_EQ(r.out.size(), want.size());
  EXPECT_TRUE(r.out == want) << "the layout differs from one thread's";
  EXPECT_EQ(r.err, "");
}

TEST_F(Output, ClosedPipeEndsQuietlyAsTheCoreUtilitiesDo) {
  svc.On("GET", kDocs + "long/versions", Answer::Json(LongAnswer()));
  box.WriteFile(box.work_dir() / "batch.json", R"({"documents":)" + LongAnswer() + "}");
  // With pipefail a pipeline reports what its writer ended with: 141 (128 + SIGPIPE), as for
  // `seq 1000000 | head -c 40`.
  const std::string script = R"(set -o pipefail; "$@" | head -c 40; s=$?; echo; echo "status $s")";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"document", "versions", "long"}, "[\n  {\n    \"version\": 0"},
      {{"batchfile", "find", "batch.json", "documents"}, R"(documents: [{"version":0},{"version":1})"},
  };
  for (const auto& [args, begins] : cases) {
    auto r = Shell(script, args);
    EXPECT_EQ(r.out, (e2e::kBanner + begins).substr(0, 40) + "\nstatus 141\n") << args[0];
    EXPECT_EQ(r.err, "") << args[0];
  }
}

}  // namespace
