// Shell completion, asked of a real bash with the script the program prints.
#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using testsupport::Sandbox;

// What bash offers for the words typed so far (the last one being completed).
std::string BashCompletions(const Sandbox& box, const std::string& typed) {
  std::string script = R"(
source <(TVANE completion bash)
read -ra COMP_WORDS <<< "$TYPED"
[[ $TYPED == *" " ]] && COMP_WORDS+=("")
COMP_WORDS[0]=TVANE
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
_tvane_complete
printf '%s\n' "${COMPREPLY[@]}" | sort
)";
  for (size_t at; (at = script.find("TVANE")) != std::string::npos;) script.replace(at, 5, TVANE_BINARY);
  testsupport::RunOptions options;
  auto env = box.Environment(options);
  env.push_back("TYPED=" + typed);
  auto r = testsupport::RunProgram("/bin/bash", {"-c", script}, env, box.work_dir());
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
  };
  for (const auto& c : cases) EXPECT_EQ(BashCompletions(box, c.typed), c.offered) << c.typed;
  EXPECT_FALSE(std::filesystem::exists(box.home() / ".tvane.yaml")) << "completion reads no configuration";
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
