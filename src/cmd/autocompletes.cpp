/*
 * Implements the autocompletes command group: each handler takes its input from the positional
 * arguments, makes one tvapi call on the runtime's session and prints the answer or writes it to a
 * file. Listing and exporting share the same fetch; only listing can narrow it by a search word.
 */
#include <ostream>

#include "base/file_io.h"
#include "cmd/common.h"
#include "cmd/csv.h"
#include "cmd/export_file.h"
#include "cmd/files.h"
#include "tvapi/autocompletes.h"

namespace cmd {
namespace {

void List(cli::Context& ctx, Runtime& rt) {
  const std::string search = ctx.args.size() > 1 ? ctx.args[1] : "";
  const std::string doc = tvapi::ExportAutoCompletes(Session(rt), ctx.args[0], search).text;
  PrintListing(ctx, doc, "autocompletes", {"id", "type", "value"});
}

void Add(cli::Context& ctx, Runtime& rt) {
  ctx.out << tvapi::AddAutoComplete(Session(rt), ctx.args[0], ctx.args[1]).text << '\n';
}

void Delete(cli::Context& ctx, Runtime& rt) {
  ctx.out << tvapi::DeleteAutoComplete(Session(rt), ctx.args[0]).text << '\n';
}

void Import(cli::Context& ctx, Runtime& rt) {
  std::string text;
  const std::string error = base::ReadWholeFile(InputPath(ctx.args[0]), &text);
  // A failed read does not end the command: the error is printed and the import call still runs,
  // with empty text.
  if (!error.empty()) {
    ctx.out << error << '\n';
    text.clear();
  }
  ctx.out << tvapi::ImportAutoCompletes(Session(rt), text, ctx.out).text << '\n';
}

void Export(cli::Context& ctx, Runtime& rt) {
  ExportToFile(ctx, ctx.args[1], SaveText([&] { return tvapi::ExportAutoCompletes(Session(rt), ctx.args[0], ""); }));
}

}  // namespace

std::unique_ptr<cli::Command> NewAutocompletesCommand(Runtime& rt) {
  auto group = Group("autocompletes [command]", "Work with autocompletes");
  // The number is the least count of arguments. Handlers index `ctx.args` up to it unchecked, so
  // lowering it would let them read past the end.
  auto& list = group->Add(Leaf(rt, "list [type | all] [search]", "List autocompletes ", 1, List));
  BoolFlag(list, "csv", "List in CSV format instead of JSON");
  group->Add(Leaf(rt, "add [type] [value]", "Add a new autocomplete ", 2, Add));
  group->Add(Leaf(rt, "delete [autocomplete id]", "Delete an existing autocomplete ", 1, Delete));
  group->Add(Leaf(rt, "import [filename]", "Import autocompletes from file ", 1, Import));
  group->Add(Leaf(rt, "export [type | all] [filename]", "Export autocompletes ", 2, Export));
  return group;
}

}  // namespace cmd
