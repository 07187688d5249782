// The document commands given "-" for the document id: the ids come from standard input, and
// each is printed as the command prints it alone, in the order of the input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "e2e.h"

namespace {

using testsupport::Answer;
using testsupport::RecordedRequest;
using testsupport::RunOptions;

const std::string kDocs = "/indexing/document-groups/g1/documents/";

class DocumentIdsTest : public e2e::ServiceTest {
 protected:
  testsupport::RunResult RunWithInput(const std::vector<std::string>& args, const std::string& input) {
    RunOptions options = e2e::WithService(svc);
    options.input = input;
    return box.Run(args, options);
  }
};

TEST_F(DocumentIdsTest, EachIdAsAloneInTheInputsOrder) {
  // More ids than requests in flight; d5's connection drops, d7 is not found, d8 is asked for twice.
  const std::vector<std::string> ids = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d8"};
  const auto answer = [](const std::string& id, const std::string& what) {
    if (id == "d5") return Answer::Drop();
    if (id == "d7") return Answer::Json(R"({"error":"no such document"})", 404);
    return Answer::Json(R"({"json":{"of":")" + id + R"("},"what":")" + what + R"("})");
  };
  // d0's answers wait until the requests for the ids after it are in, so that theirs come first.
  std::atomic<bool> hold_d0 = false;
  std::atomic<bool> others_came_first = false;
  for (const std::string& id : ids) {
    for (const std::string below : {"", "/assets", "/versions"}) {
      if (id != "d0") {
        svc.On("GET", kDocs + id + below, answer(id, below));
        continue;
      }
      svc.On("GET", kDocs + id + below, [&, below](const RecordedRequest&) {
        for (int i = 0; hold_d0 && i < 500 && svc.Requests().size() < 8; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (hold_d0 && svc.Requests().size() >= 8) others_came_first = true;
        return answer("d0", below);
      });
    }
  }
  std::string input;
  for (size_t i = 0; i < ids.size(); ++i) input += (i == 2 ? "\n  \n" : "") + ids[i] + (i == 3 ? "\r\n" : "\n");
  input.pop_back();  // no line break after the last id

  for (const char* command : {"json", "assets", "versions"}) {
    std::string expected_out;
    std::string expected_err;
    for (const std::string& id : ids) {
      const auto alone = Run({"document", command, id});
      expected_out += e2e::Body(alone);
      expected_err += alone.err;
    }
    svc.ClearRequests();
    others_came_first = false;
    hold_d0 = true;
    const auto all = RunWithInput({"document", command, "-"}, input);
    hold_d0 = false;
    EXPECT_EQ(all.status, 0) << command;
    EXPECT_EQ(e2e::Body(all), expected_out) << command;
    EXPECT_EQ(all.err, expected_err) << command;
    EXPECT_EQ(svc.Requests().size(), ids.size()) << command << ": one request per id, none sent twice";
    EXPECT_TRUE(others_came_first) << command << ": the requests for 8 ids were in flight at once";
  }
}

}  // namespace
