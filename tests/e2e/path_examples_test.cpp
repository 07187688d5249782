// The worked examples of the README's path syntax section, run against the built binary, so
// that what the documentation shows is what tvane prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "support/doc_examples.h"

namespace {

using testsupport::Sandbox;

// Takes the console examples out of one README section, replays them through the tvane binary in a
// sandbox and compares printed text and exit status with the document. A second test searches the
// same examples for each listed piece of syntax, so dropping a form's last example fails. The last
// test feeds ReadDocExamples small Markdown strings and pins down the parsing that the other two
// rely on. Parse problems come back in `error`, which is checked before the examples are used.
testsupport::DocExamples PathExamples() {
  std::string readme = Sandbox::ReadFile(std::string(TVANE_SOURCE_DIR) + "/README.md");
  return testsupport::ReadDocExamples(readme, "### JSON path syntax");
}

TEST(PathExamples, PrintWhatTheReadmeShows) {
  testsupport::DocExamples ex = PathExamples();
  ASSERT_EQ(ex.error, "");
  // Without a floor, a section that parsed to few or no commands would pass the loop below with
  // little compared.
  ASSERT_GE(ex.commands.size(), 30u);
  Sandbox box;
  // One sandbox serves the whole section, so a command that rewrites a file changes what later
  // ones read, and the README's order matters.
  for (const testsupport::DocFile& f : ex.files) ASSERT_TRUE(Sandbox::WriteFile(box.work_dir() / f.name, f.content));
  for (const testsupport::DocCommand& c : ex.commands) {
    auto r = box.Run(c.args);
    // Standard error follows standard output, as a terminal shows them for these commands.
    EXPECT_EQ(e2e::Body(r) + r.err, c.output) << c.line;
    // rfind from position 0 matches a prefix only: documented output that starts with "Error: "
    // wants status 1, anything else wants 0.
    EXPECT_EQ(r.status, c.output.rfind("Error: ", 0) == 0 ? 1 : 0) << c.line;
  }
}

// Each form of the syntax has at least one example.
TEST(PathExamples, ShowEveryForm) {
  testsupport::DocExamples ex = PathExamples();
  ASSERT_EQ(ex.error, "");
  const std::vector<std::string> forms = {
      "\\.",     "*",        "#'",       "#.",        "#(",       ")#",      "%",        "==~true", "==~null",
      "!=~",     "|",        "[id,",     "{id,",      ":!\"",     "'!true'", "@this",    "@valid",  "@reverse",
      "@keys",   "@values",  "@flatten", "@join",     "@group",   "@tostr",  "@fromstr", "@ugly",   "@pretty:{",
      "'..#'",   "'..1.",    "'..#(",    "column ",
  };
  for (const std::string& form : forms) {
    bool shown = false;
    for (const testsupport::DocCommand& c : ex.commands) shown = shown || (c.line + c.output).find(form) != std::string::npos;
    EXPECT_TRUE(shown) << form;
  }
}

TEST(DocExamples, ReadsFilesCommandsAndOutputs) {
  // "### Sub" is deeper than "## Section" and still belongs to it; "## Next" ends it. The sh block
  // yields no command although its line starts with "$ tvane".
  const std::string md =
      "# Top\n## Other\n```console\n$ tvane not this\n```\n"
      "## Section\ntext\n```json file=a.json\n{\"a\": 1}\n```\n"
      "```console\n$ tvane batchfile find a.json 'a b' plain\nline 1\nline 2\n$ tvane version\n```\n"
      "```sh\n$ tvane ignored\n```\n### Sub\n```console\n$ tvane x\n```\n"
      "## Next\n```console\n$ tvane after\n```\n";
  testsupport::DocExamples ex = testsupport::ReadDocExamples(md, "## Section");
  EXPECT_EQ(ex.error, "");
  ASSERT_EQ(ex.files.size(), 1u);
  EXPECT_EQ(ex.files[0].name, "a.json");
  EXPECT_EQ(ex.files[0].content, "{\"a\": 1}\n");
  ASSERT_EQ(ex.commands.size(), 3u);
  EXPECT_EQ(ex.commands[0].args, (std::vector<std::string>{"batchfile", "find", "a.json", "a b", "plain"}));
  EXPECT_EQ(ex.commands[0].output, "line 1\nline 2\n");
  // A command followed directly by the closing fence has empty output.
  EXPECT_EQ(ex.commands[1].output, "");
  EXPECT_EQ(ex.commands[2].args, (std::vector<std::string>{"x"}));
  // The whole section in order, as the manual page shows it.
  using Kind = testsupport::DocBlock::Kind;
  std::vector<std::pair<Kind, std::vector<std::string>>> blocks;
  for (const auto& b : ex.blocks) blocks.push_back({b.kind, b.lines});
  EXPECT_EQ(blocks, (std::vector<std::pair<Kind, std::vector<std::string>>>{
                        {Kind::kText, {"text"}},
                        {Kind::kFile, {"{\"a\": 1}"}},
                        {Kind::kConsole, {"$ tvane batchfile find a.json 'a b' plain", "line 1", "line 2", "$ tvane version"}},
                        {Kind::kCode, {"$ tvane ignored"}},
                        {Kind::kHeading, {"Sub"}},
                        {Kind::kConsole, {"$ tvane x"}},
                    }));
  EXPECT_EQ(ex.blocks[1].name, "a.json");
  // Adjacent text lines form one block and table rows another; a "#" inside a fence does not end
  // the section.
  ex = testsupport::ReadDocExamples("## S\none\ntwo\n| a | b |\n|---|---|\n```sh\n# not a heading\n```\nlast\n", "## S");
  blocks.clear();
  for (const auto& b : ex.blocks) blocks.push_back({b.kind, b.lines});
  EXPECT_EQ(blocks, (std::vector<std::pair<Kind, std::vector<std::string>>>{
                        {Kind::kText, {"one", "two"}},
                        {Kind::kTable, {"| a | b |", "|---|---|"}},
                        {Kind::kCode, {"# not a heading"}},
                        {Kind::kText, {"last"}},
                    }));

  // In turn: an unclosed quote, output before a command, another program's prompt, an unclosed
  // fence, a missing section.
  for (const char* bad : {"## S\n```console\n$ tvane 'open\n```\n", "## S\n```console\noutput first\n```\n",
                          "## S\n```console\n$ other\n```\n", "## S\n```console\n$ tvane x\n", "no heading\n"}) {
    EXPECT_NE(testsupport::ReadDocExamples(bad, "## S").error, "") << bad;
  }
}

}  // namespace
