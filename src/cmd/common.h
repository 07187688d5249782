// What the command groups share: the run's state and the helpers that
// declare commands and flags.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "config/store.h"
#include "net/transport.h"
#include "tvapi/service.h"

namespace cmd {

// The state of one run, shared by every command's run action.
struct Runtime {
  std::string version;     // the release's version text
  std::string user_agent;  // "Terravane CLI (<version>)"
  config::Store store;
  std::istream& in;  // standard input
  // Whether standard error is a terminal, which alone is shown the progress of long work.
  bool err_is_terminal = false;
  // Whether standard output is a terminal: a line of progress is not shown between lines of output.
  bool out_is_terminal = false;
  // The way to the services, for the session.
  net::Transport& transport;
  // Made by initConfig from the configuration, before any run action.
  std::optional<tvapi::Session> session;
  // The login command's credential flags, bound to their configuration keys.
  const cli::Flag* login_email = nullptr;
  const cli::Flag* login_password = nullptr;
};

using Action = std::function<void(cli::Context&, Runtime&)>;

// A command group: no run action of its own.
std::unique_ptr<cli::Command> Group(std::string use, std::string short_help, std::string long_help = "");
// A command with a run action and a minimum argument count (cli::Command::kNoArgRule for none).
std::unique_ptr<cli::Command> Leaf(Runtime& rt, std::string use, std::string short_help, int min_args,
                                   Action action, std::string long_help = "");
// A run action that prints the text of what the operation gives for the first argument (a batch
// or document id), then a line break.
using IdOperation = tvapi::Outcome (*)(const tvapi::Session& session, std::string_view id);
Action PrintOperation(IdOperation operation);

cli::Flag& StringFlag(cli::Command& c, std::string name, std::string usage);
cli::Flag& BoolFlag(cli::Command& c, std::string name, std::string usage, bool default_value = false);
cli::Flag& StringListFlag(cli::Command& c, std::string name, std::string usage);
cli::Flag& IntFlag(cli::Command& c, std::string name, std::string usage, int64_t default_value);

// Logs in with the configured credentials; on success keeps the token for the
// run and saves the configuration, setting *save_error when the save fails.
// Returns whether a token was obtained; why a token that came was refused goes
// to `err`.
bool login(Runtime& rt, std::ostream& err, std::string* save_error);

// Adds --password-stdin beside a command's --password flag.
void AddPasswordStdinFlag(cli::Command& c);
// The password the command line gives: the line read from standard input with
// --password-stdin, else the --password value. Fails the run when both are given.
std::string PasswordFromCommandLine(cli::Context& ctx, std::istream& in, bool* ok);

// The session every service command works in.
const tvapi::Session& Session(const Runtime& rt);

// The command groups, one per source file.
std::unique_ptr<cli::Command> NewAutocompletesCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewBatchCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewBatchExportCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewBatchImportCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewBatchfileCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewCompletionCommand(Runtime& rt);
// The hidden command that completion scripts call.
std::unique_ptr<cli::Command> NewCompleteRequestCommand(Runtime& rt, cli::Command& root);
std::unique_ptr<cli::Command> NewConfigCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewDocumentCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewInfoCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewLandvalidationsCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewLoginCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewOrderCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewSearchCommand(Runtime& rt);
std::unique_ptr<cli::Command> NewVersionCommand(Runtime& rt);

}  // namespace cmd
