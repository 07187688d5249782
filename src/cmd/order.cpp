/*
 * Builds the order command group, whose list and info subcommands each print the service's answer
 * and a newline. Both read the company ID when they run, and an empty one is passed on as it is.
 */
#include <ostream>

#include "cmd/common.h"
#include "tvapi/group.h"

namespace cmd {
namespace {

std::string CompanyId(Runtime& rt) { return rt.store.Get("COMPANY_ID"); }

}  // namespace

std::unique_ptr<cli::Command> NewOrderCommand(Runtime& rt) {
  auto group = Group("order [command]", "Manage orders",
                     "Note that this command is not available if you have not set a company ID. See the "
                     "'config' command.");
  group->Add(Leaf(rt, "list", "List orders", cli::Command::kNoArgRule, [](cli::Context& ctx, Runtime& rt) {
    ctx.out << tvapi::GetOrders(Session(rt), CompanyId(rt)).text << '\n';
  }));
  // The one required argument guarantees that args[0] exists.
  group->Add(Leaf(rt, "info [order id]", "Get information about an order", 1, [](cli::Context& ctx, Runtime& rt) {
    ctx.out << tvapi::OrderInfo(Session(rt), CompanyId(rt), ctx.args[0]).text << '\n';
  }));
  return group;
}

}  // namespace cmd
