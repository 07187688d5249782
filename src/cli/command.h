// The command framework: a tree of commands with flags, the lookup of the
// command a command line names, help and usage texts, and error reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flag.h"

namespace cli {

class Command;

// What a run action gets: the command, its positional arguments, its parsed
// flags and the output streams.
struct Context {
  Command& command;
  std::vector<std::string> args;
  std::ostream& out;
  std::ostream& err;

  // The flag of that name visible to the command: its own, or a persistent
  // flag of itself or of a command above it; nullptr when there is none.
  const Flag* FindFlag(std::string_view name) const;
  // Whether the flag occurred on the command line, whatever its value.
  bool Given(std::string_view name) const;
  std::string String(std::string_view name) const;
  std::vector<std::string> Strings(std::string_view name) const;
  int64_t Int(std::string_view name) const;

  // Ends the run as a command-line error: "Error: <text>" on standard error,
  // the text on standard output, exit status 1.
  void Fail(std::string text) { failure = std::move(text); }
  std::string failure;
  // Ends the run with exit status 1 after the command has said why on standard error itself.
  bool failed_quietly = false;
};

using RunFn = std::function<void(Context&)>;
// Runs before every run action. Returns false to end the run with status 1,
// after reporting why itself.
using InitFn = std::function<bool(Context&)>;

class Command {
 public:
  static constexpr int kNoArgRule = -1;

  Command(std::string use, std::string short_help, std::string long_help = "");

  std::string use;
  std::string short_help;
  std::string long_help;
  int min_args = kNoArgRule;
  RunFn run;  // absent for a group
  bool hidden = false;
  // Runs without the initializer: for commands that never read the configuration.
  bool skip_init = false;
  // Takes every word after the command as a positional argument, flags included.
  bool disable_flag_parsing = false;

  // Adds a sub-command and returns it.
  Command& Add(std::unique_ptr<Command> child);
  Flag& AddFlag(Flag flag) { return flags_.Add(std::move(flag)); }
  Flag& AddPersistentFlag(Flag flag) { return persistent_flags_.Add(std::move(flag)); }

  // The name: the Use text up to its first space.
  std::string Name() const;
  // Names from the root down, separated by spaces.
  std::string CommandPath() const;
  Command* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Command>>& children() const { return children_; }
  Command* Child(std::string_view name) const;
  bool Runnable() const { return static_cast<bool>(run); }
  // Not hidden, and either runnable or holding available sub-commands.
  bool Available() const;
  bool HasAvailableChildren() const;

  // The Long text (or Short), trimmed, two line breaks, then the usage text.
  std::string HelpText() const;
  std::string UsageText() const;

  // The command's own flags (local and own persistent, help flag included).
  std::vector<const Flag*> LocalFlags() const;
  // Persistent flags of the commands above it.
  std::vector<const Flag*> InheritedFlags() const;
  Flag* LookupFlag(std::string_view name) const;
  Flag* LookupShortFlag(char c) const;

 private:
  std::string UseLine() const;
  size_t NamePadding() const;

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  FlagSet flags_;
  FlagSet persistent_flags_;
};

// Finds the command that `args` name under `root`, parses its flags and runs
// it (or prints its help), reporting framework errors on `err` as
// "Error: ..." with the usage. Returns 0, or 1 with the error text in *error
// (empty when the initializer ended the run).
int Run(Command& root, const std::vector<std::string>& args, const InitFn& init,
        std::ostream& out, std::ostream& err, std::string* error);

// The command a command line names and the words left for it.
struct Lookup {
  Command* command;
  std::vector<std::string> args;  // the command line less the command names
  std::string error;              // the unknown-command error at the root, if any
};
Lookup FindCommand(Command& root, const std::vector<std::string>& args);

// Gives every command of the tree its -h/--help switch.
void AddHelpFlags(Command& root);

// Adds the framework's "help [command]" command to the root.
void AddHelpCommand(Command& root);

}  // namespace cli
