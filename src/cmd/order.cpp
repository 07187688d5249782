#include "cmd/common.h"

namespace cmd {

std::unique_ptr<cli::Command> NewOrderCommand(Runtime& rt) {
  auto group = Group("order [command]", "Manage orders",
                     "Note that this command is not available if you have not set a company ID. See the "
                     "'config' command.");
  group->Add(Leaf(rt, "list", "List orders", cli::Command::kNoArgRule, NotAvailableYet()));
  group->Add(Leaf(rt, "info [order id]", "Get information about an order", 1, NotAvailableYet()));
  return group;
}

}  // namespace cmd
