#include "cmd/common.h"

namespace cmd {

std::unique_ptr<cli::Command> Group(std::string use, std::string short_help, std::string long_help) {
  return std::make_unique<cli::Command>(std::move(use), std::move(short_help), std::move(long_help));
}

std::unique_ptr<cli::Command> Leaf(Runtime& rt, std::string use, std::string short_help, int min_args,
                                   Action action, std::string long_help) {
  auto c = Group(std::move(use), std::move(short_help), std::move(long_help));
  c->min_args = min_args;
  c->run = [&rt, action = std::move(action)](cli::Context& ctx) { action(ctx, rt); };
  return c;
}

Action NotAvailableYet() {
  return [](cli::Context& ctx, Runtime&) {
    ctx.err << "tvane: \"" << ctx.command.CommandPath() << "\" is not available yet\n";
  };
}

cli::Flag& StringFlag(cli::Command& c, std::string name, std::string usage) {
  return c.AddFlag({.name = std::move(name), .kind = cli::FlagKind::kString, .usage = std::move(usage)});
}

cli::Flag& BoolFlag(cli::Command& c, std::string name, std::string usage, bool default_value) {
  return c.AddFlag({.name = std::move(name),
                    .kind = cli::FlagKind::kBool,
                    .usage = std::move(usage),
                    .default_value = default_value ? "true" : "false"});
}

cli::Flag& StringListFlag(cli::Command& c, std::string name, std::string usage) {
  return c.AddFlag({.name = std::move(name), .kind = cli::FlagKind::kStringArray, .usage = std::move(usage)});
}

cli::Flag& IntFlag(cli::Command& c, std::string name, std::string usage, int64_t default_value) {
  return c.AddFlag({.name = std::move(name),
                    .kind = cli::FlagKind::kInt,
                    .usage = std::move(usage),
                    .default_value = std::to_string(default_value)});
}

std::string Token(Runtime& rt) { return rt.store.Get("API_TOKEN"); }
std::string DocumentGroupId(Runtime& rt) { return rt.store.Get("DOCUMENT_GROUP_ID"); }

}  // namespace cmd
