// The program's entry: the banner, the command tree and the configuration loader.
#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/common.h"

namespace cmd {

// Runs one invocation with the given version text; returns the exit status.
int Execute(const std::string& version, int argc, char** argv);

// The same with explicit arguments and streams, so that tests can drive it in-process.
int Execute(const std::string& version, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err, config::Environment env = config::Environment::Process());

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
