// Shell completion, asked of a real bash with the script the program prints.
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using testsupport::Sandbox;

// What bash offers for the line typed so far, the cursor at its end. The words are split as
// bash splits them for completion: at blanks, and around "=" (one of its word breaks), so that
// "--flag=value" arrives as "--flag", "=", "value". The script is sourced first; with `bashrc`,
// an interactive bash reads that file alone instead, without the bash-completion package.
std::string BashCompletions(const Sandbox& box, const std::string& typed,
                            const std::filesystem::path& bashrc = {}) {
  std::string script = bashrc.empty() ? "source <(tvane completion bash)\n" : "";
  script += R"(
[[ -z ${BASH_COMPLETION_VERSINFO-} ]] || { echo "bash-completion is loaded"; exit 1; }
COMP_WORDS=()
for blank_word in $TYPED; do
  while [[ $blank_word == *=* ]]; do
    [[ -n ${blank_word%%=*} ]] && COMP_WORDS+=("${blank_word%%=*}")
    COMP_WORDS+=("=")
    blank_word=${blank_word#*=}
  done
  [[ -n $blank_word ]] && COMP_WORDS+=("$blank_word")
done
[[ $TYPED == *" " ]] && COMP_WORDS+=("")
COMP_LINE=$TYPED
COMP_POINT=${#TYPED}
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
_tvane_complete
printf '%s\n' "${COMPREPLY[@]}" | sort
)";
  const std::string binary = TVANE_BINARY;
  testsupport::RunOptions options{.env = {{"PATH", binary.substr(0, binary.rfind('/')) + ":/usr/bin:/bin"},
                                          {"TYPED", typed}}};
  std::vector<std::string> args{"-c", script};
  if (!bashrc.empty()) args.insert(args.begin(), {"--rcfile", bashrc.string(), "-i"});
  auto r = testsupport::RunProgram("/bin/bash", args, box.Environment(options), box.work_dir());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

TEST(Completion, BashScriptCompletesCommandsFlagsAndFiles) {
  Sandbox box;
  Sandbox::WriteFile(box.work_dir() / "mybatch.json", "{}");
  struct Case {
    std::string typed, offered;
  } cases[] = {
      {"tvane ba", "batch\nbatchfile\n"},
      {"tvane batch cr", "create\ncreatefromtag\n"},
      {"tvane batch export --c", "--complete\n--config-file\n"},
      {"tvane batchfile info my", "mybatch.json\n"},
      {"tvane batch export B1 my", "mybatch.json\n"},
      {"tvane batch info ", "\n"},
      {"tvane __c", "\n"},
      // A flag's value written after "=" is one word with its flag, as after a blank.
      {"tvane batchfile find --replace=x my", "mybatch.json\n"},
      {"tvane batchfile find --replace x my", "mybatch.json\n"},
      {"tvane batchfile find --replace=x mybatch.json my", "\n"},
      {"tvane batch export --config-file=my", "mybatch.json\n"},
      {"tvane batch export --config-file my", "mybatch.json\n"},
      {"tvane batch export --document_group_id=my", "\n"},
      {"tvane batch export --complete=true --c", "--complete\n--config-file\n"},
      {"tvane batch export -- --c", "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(BashCompletions(box, c.typed), c.offered) << c.typed;
  EXPECT_FALSE(std::filesystem::exists(box.home() / ".tvane.yaml")) << "completion reads no configuration";
}

TEST(Completion, BashrcLineOfTheHelpWorksWithBashAlone) {
  Sandbox box;
  Sandbox::WriteFile(box.work_dir() / "mybatch.json", "{}");
  const std::string help = e2e::Body(box.Run({"completion", "bash", "--help"}));
  const std::string intro = "add this line to your ~/.bashrc:\n\n\t";
  const size_t at = help.find(intro);
  ASSERT_NE(at, std::string::npos) << help;
  const std::string line = help.substr(at + intro.size(), help.find('\n', at + intro.size()) - at - intro.size());
  EXPECT_EQ(line, "source <(tvane completion bash)");
  const std::filesystem::path bashrc = box.home() / ".bashrc";
  ASSERT_TRUE(Sandbox::WriteFile(bashrc, line + "\n"));
  EXPECT_EQ(BashCompletions(box, "tvane ba", bashrc), "batch\nbatchfile\n");
  EXPECT_EQ(BashCompletions(box, "tvane batchfile info my", bashrc), "mybatch.json\n");
}

TEST(Completion, ScriptsCarryNoBanner) {
  for (std::string shell : {"bash", "zsh", "fish"}) {
    auto r = testsupport::RunTvane({"completion", shell});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("#", 0), 0u) << shell;
    EXPECT_NE(r.out.find("__complete"), std::string::npos);
  }
}

}  // namespace
