#include "cmd/common.h"

namespace cmd {

std::unique_ptr<cli::Command> NewLandvalidationsCommand(Runtime& rt) {
  auto group = Group("landvalidations [command]", "Work with land validations");
  auto& list = group->Add(Leaf(rt, "list [type | all] [search]", "List landvalidations ", 1, NotAvailableYet()));
  BoolFlag(list, "csv", "List in CSV format instead of JSON");
  group->Add(Leaf(rt, "export [type | all] [filename]", "Export land validations ", 2, NotAvailableYet()));
  return group;
}

}  // namespace cmd
