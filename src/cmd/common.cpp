/*
 * Builds the commands and flags that the command groups are made of, and gives their actions the
 * run's shared state. Leaf starts from Group and adds an action wrapped around a reference to the
 * Runtime, so the Runtime must outlive the command tree. Nothing is read from it while the tree is
 * built; actions fetch the session through Session when they run.
 */
#include "cmd/common.h"

#include <iostream>

#include "cmd/terminal.h"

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

Action PrintOperation(IdOperation operation) {
  return [operation](cli::Context& ctx, Runtime& rt) {
    ctx.out << operation(Session(rt), ctx.args[0]).text << "\n";
  };
}

cli::Flag& StringFlag(cli::Command& c, std::string name, std::string usage) {
  return c.AddFlag({.name = std::move(name), .kind = cli::FlagKind::kString, .usage = std::move(usage)});
}

// Defaults are kept as text for each kind of flag, so the boolean is spelled out here.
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

void AddPasswordStdinFlag(cli::Command& c) {
  BoolFlag(c, "password-stdin", "Read the password from standard input (one line), keeping it out of the "
                                "shell history and the process list");
}

// Sets *ok to false just when both flags are given. An empty result with *ok true means an empty
// password, or input that ended before any text.
std::string PasswordFromCommandLine(cli::Context& ctx, std::istream& in, bool* ok) {
  *ok = true;
  if (!ctx.Given("password-stdin")) return ctx.String("password");
  if (ctx.Given("password")) {
    ctx.Fail("--password and --password-stdin are mutually exclusive");
    *ok = false;
    return "";
  }
  std::string line;
  {
    // The inner block ends the prompt's life as soon as the line is read.
    const PasswordPrompt prompt(std::cerr);
    std::getline(in, line);
  }
  // getline drops the "\n" but not the "\r" of a Windows line ending: "pw\r\n" would otherwise
  // give "pw\r" and a refused login.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Throws std::bad_optional_access when the session has not been made yet, so call it from a run
// action, not while commands are built.
const tvapi::Session& Session(const Runtime& rt) { return rt.session.value(); }

}  // namespace cmd
