#include "cmd/common.h"

namespace cmd {
namespace {

constexpr const char* kFindLong =
    "The find parameter is a JSON path in the query syntax described in the section \"JSON path syntax\"\n"
    "of the tvane README (README.md in the tvane sources).\n\n"
    "Note that you may need to surround certain find queries with quotes which may have different\n"
    "effects based on what shell you are using. For example, to find all documents with an ID starting \n"
    "with \"bd6261f1\" you would use:\n\n"
    "batchfile find ./mybatch.json \"documents.#(id%\\\"bd6261f1*\\\")#\" \n\n"
    "instead of: \n\n"
    "batchfile find ./mybatch.json documents.#(id%\"bd6261f1*\")#\n";

}  // namespace

std::unique_ptr<cli::Command> NewBatchfileCommand(Runtime& rt) {
  auto group = Group("batchfile [command]", "Work with local Terravane batch files");
  auto& find = group->Add(Leaf(rt, "find [filename] [find]",
                               "Find (and optionally replace) information in a local batchfile about fields or "
                               "documents.",
                               2, NotAvailableYet(), kFindLong));
  StringFlag(find, "replace", "Replace find matches with...");
  group->Add(Leaf(rt, "info [filename]", "Get basic info about a local batchfile", 1, NotAvailableYet()));
  return group;
}

}  // namespace cmd
