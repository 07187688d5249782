// The manual page, as `man` shows it, and where scripts/install puts it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "base/text.h"
#include "e2e.h"
#include "support/doc_examples.h"

namespace {

using testsupport::RunOptions;
using testsupport::Sandbox;

const std::string kManual = TVANE_MANPAGE;

// The page as `man` renders it for a reader, plain text, wide enough that no example wraps.
std::string Rendered(const Sandbox& box, const std::vector<std::string>& args, const RunOptions& options) {
  RunOptions wide = options;
  wide.env.insert(wide.env.end(), {{"MANWIDTH", "200"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
  auto r = testsupport::RunProgram("/usr/bin/man", args, box.Environment(wide), box.work_dir());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return r.out;
}

// Every command the program offers, as "batch import file", found by asking its completion.
void CommandPaths(const Sandbox& box, std::vector<std::string> words, std::vector<std::string>* paths) {
  words.push_back("");
  auto r = box.Run([&] {
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), words.begin(), words.end());
    return args;
  }());
  words.pop_back();
  std::istringstream lines(r.out);
  for (std::string name; std::getline(lines, name);) {
    if (name.empty() || name[0] == ':') continue;
    std::vector<std::string> sub = words;
    sub.push_back(name);
    std::string path;
    for (const std::string& w : sub) path += (path.empty() ? "" : " ") + w;
    paths->push_back(path);
    CommandPaths(box, sub, paths);
  }
}

// Whether a line of the text is `line` after some indentation, or starts so and goes on after a blank.
bool HasHeading(const std::string& text, const std::string& heading) {
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    const std::string_view s = base::Trim(l);
    if (s == heading || s.starts_with(heading + " ")) return true;
  }
  return false;
}

TEST(Manual, ShowsEveryCommandTheEnvironmentAndThePathExamples) {
  Sandbox box;
  const std::string page = Rendered(box, {"-l", kManual}, {});

  std::vector<std::string> paths{"completion bash", "completion fish", "completion zsh"};
  CommandPaths(box, {}, &paths);
  ASSERT_GE(paths.size(), 45u);
  for (const std::string& path : paths) EXPECT_TRUE(HasHeading(page, "tvane " + path)) << path;

  // Every variable of ours that the program reads, and those of the libraries it tells about.
  const size_t env_at = page.find("\nENVIRONMENT\n");
  const std::string environment = page.substr(env_at, page.find("\nEXIT STATUS\n") - env_at);
  std::set<std::string> names{"SSL_CERT_FILE", "SSL_CERT_DIR", "HTTPS_PROXY", "HTTP_PROXY", "NO_PROXY", "TERM"};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(TVANE_SOURCE_DIR) + "/src")) {
    if (entry.path().string().ends_with("_test.cpp")) continue;
    const std::string source = Sandbox::ReadFile(entry.path());
    for (size_t at = source.find("\"TVANE_"); at != std::string::npos; at = source.find("\"TVANE_", at + 1)) {
      const size_t end = source.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", at + 1);
      if (end != std::string::npos && source[end] == '"') names.insert(source.substr(at + 1, end - at - 1));
    }
  }
  for (const std::string& name : names) EXPECT_NE(environment.find(name), std::string::npos) << name;
  for (const char* key : {"TERRAVANE_API_TOKEN", "TERRAVANE_COMPANY_ID", "TERRAVANE_INDEXING_API_BASE",
                          "TERRAVANE_PORTAL_API_BASE", "TERRAVANE_LOGIN_URL", "TERRAVANE_RELEASE_VERSION_URL"}) {
    EXPECT_NE(page.find(key), std::string::npos) << key;
  }

  // The section that the help of batchfile find points at, with the README's path examples: each
  // line as written, at one indentation.
  testsupport::DocExamples ex = testsupport::ReadDocExamples(
      Sandbox::ReadFile(std::string(TVANE_SOURCE_DIR) + "/README.md"), "### JSON path syntax");
  ASSERT_EQ(ex.error, "");
  ASSERT_NE(page.find("\nJSON PATH SYNTAX\n"), std::string::npos);
  ASSERT_FALSE(ex.commands.empty());
  const std::string first = "$ " + ex.commands[0].line + "\n";
  const size_t first_at = page.find(first);
  ASSERT_NE(first_at, std::string::npos);
  const std::string indent = page.substr(page.rfind('\n', first_at) + 1, first_at - page.rfind('\n', first_at) - 1);
  for (const testsupport::DocCommand& c : ex.commands) {
    std::istringstream output(c.output);
    std::vector<std::string> lines{"$ " + c.line};
    for (std::string l; std::getline(output, l);) lines.push_back(l);
    for (const std::string& l : lines) EXPECT_NE(page.find("\n" + indent + l + "\n"), std::string::npos) << l;
  }
}

TEST(Manual, InstallPutsProgramAndPageWhereTheShellAndManFindThem) {
  Sandbox box;
  const std::string prefix = (box.work_dir() / "prefix").string();
  RunOptions options{.env = {{"TVANE_BIN", TVANE_BINARY}, {"TVANE_MANPAGE", kManual}}};
  auto r = testsupport::RunProgram(std::string(TVANE_SOURCE_DIR) + "/scripts/install", {prefix},
                                   box.Environment(options), box.work_dir());
  ASSERT_EQ(r.status, 0) << r.err;

  RunOptions installed{.env = {{"PATH", prefix + "/bin:/usr/bin:/bin"}}};
  auto version = testsupport::RunProgram("/bin/sh", {"-c", "tvane version"}, box.Environment(installed),
                                         box.work_dir());
  EXPECT_EQ(e2e::Body(version), e2e::kVersion + "\n");
  EXPECT_EQ(Rendered(box, {"tvane"}, installed), Rendered(box, {"-l", kManual}, {}));
}

}  // namespace
