/*
 * Builds the version command, which prints the program's own version, and its check subcommand,
 * which fetches the released version and advises an update when the local one compares lower.
 */
#include "cmd/common.h"
#include "tvapi/release.h"

namespace cmd {
namespace {

// Adds the prefix only where it is missing, so "1.2.3" and "v1.2.3" both give "v1.2.3"; empty text
// gives "v".
std::string WithV(const std::string& v) { return v.rfind('v', 0) == 0 ? v : "v" + v; }

void Check(cli::Context& ctx, Runtime& rt) {
  const std::string remote_text = tvapi::getRemoteVersion(Session(rt)).text;
  std::string local = tvapi::CanonicalVersion(WithV(rt.version));
  std::string remote = tvapi::CanonicalVersion(WithV(remote_text));
  ctx.out << "Local version is: " << local << "\n";
  ctx.out << "Remote version is: " << remote << "\n";
  // Tests the text as fetched, since WithV has already made an empty answer non-empty.
  if (remote_text.empty()) {
    ctx.out << "Could not determine the latest version.\n";
  } else if (tvapi::CompareVersions(local, remote) < 0) {
    ctx.out << "Remote appears to be newer than local, you should probably update. You can do so by running "
               "the version update command.\n";
  }
}

}  // namespace

std::unique_ptr<cli::Command> NewVersionCommand(Runtime& rt) {
  auto version = Leaf(rt, "version", "Get current version info", cli::Command::kNoArgRule,
                      [](cli::Context& ctx, Runtime& r) { ctx.out << r.version << "\n"; });
  version->Add(Leaf(rt, "check", "Check for available updates", cli::Command::kNoArgRule, Check));
  return version;
}

}  // namespace cmd
