#include "cmd/common.h"

namespace cmd {

std::unique_ptr<cli::Command> NewAutocompletesCommand(Runtime& rt) {
  auto group = Group("autocompletes [command]", "Work with autocompletes");
  auto& list = group->Add(Leaf(rt, "list [type | all] [search]", "List autocompletes ", 1, NotAvailableYet()));
  BoolFlag(list, "csv", "List in CSV format instead of JSON");
  group->Add(Leaf(rt, "add [type] [value]", "Add a new autocomplete ", 2, NotAvailableYet()));
  group->Add(Leaf(rt, "delete [autocomplete id]", "Delete an existing autocomplete ", 1, NotAvailableYet()));
  group->Add(Leaf(rt, "import [filename]", "Import autocompletes from file ", 1, NotAvailableYet()));
  group->Add(Leaf(rt, "export [type | all] [filename]", "Export autocompletes ", 2, NotAvailableYet()));
  return group;
}

}  // namespace cmd
