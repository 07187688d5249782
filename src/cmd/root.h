// The program's entry: the banner, the command tree and the configuration loader.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/common.h"
#include "net/transport.h"

namespace cmd {

// Runs one invocation with the given version text on the process's standard streams, its
// requests going out over HTTP; returns the exit status.
int Execute(const std::string& version, int argc, char** argv);

// What a run reads and writes: standard input, output and error, whether standard error is a
// terminal (which alone is shown the progress of long work) and whether standard output is one.
struct Console {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  bool out_is_terminal = false;
};

// The same with explicit arguments, streams, transport and environment, so that tests can drive
// it in-process.
int Execute(const std::string& version, const std::vector<std::string>& args, const Console& console,
            net::Transport& transport, config::Environment env = config::Environment::Process());

// The whole command tree, its actions bound to `rt`.
std::unique_ptr<cli::Command> NewRootCommand(Runtime& rt);

// A configuration key naming where a Terravane service lives, and where it lives unless the
// configuration says otherwise.
struct ServiceAddress {
  const char* key;
  const char* default_address;
};
std::span<const ServiceAddress> ServiceAddresses();

// Loads the configuration for the command about to run. Returns false when
// the home directory cannot be found (the reason is printed on ctx.out).
bool initConfig(cli::Context& ctx, Runtime& rt);

}  // namespace cmd
