#include <ostream>

#include "cmd/common.h"
#include "cmd/csv.h"
#include "cmd/files.h"
#include "tvapi/landvalidations.h"

namespace cmd {
namespace {

void List(cli::Context& ctx, Runtime& rt) {
  const std::string search = ctx.args.size() > 1 ? ctx.args[1] : "";
  const std::string doc = tvapi::ExportLandValidations(Token(rt), DocumentGroupId(rt), ctx.args[0], search);
  PrintListing(ctx, doc, "landvalidations", {"id", "type.name", "json.addition"});
}

void Export(cli::Context& ctx, Runtime& rt) {
  const std::string doc = tvapi::ExportLandValidations(Token(rt), DocumentGroupId(rt), ctx.args[0], "");
  const std::string error = WriteWholeFile(ctx.args[1], doc);
  if (!error.empty()) ctx.out << error << '\n';
}

}  // namespace

std::unique_ptr<cli::Command> NewLandvalidationsCommand(Runtime& rt) {
  auto group = Group("landvalidations [command]", "Work with land validations");
  auto& list = group->Add(Leaf(rt, "list [type | all] [search]", "List landvalidations ", 1, List));
  BoolFlag(list, "csv", "List in CSV format instead of JSON");
  group->Add(Leaf(rt, "export [type | all] [filename]", "Export land validations ", 2, Export));
  return group;
}

}  // namespace cmd
