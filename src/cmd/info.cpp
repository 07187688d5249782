/*
 * Builds the info command, which prints the text of the service's document group answer and a
 * newline, even without an answer.
 */
#include <ostream>

#include "cmd/common.h"
#include "tvapi/group.h"

namespace cmd {

std::unique_ptr<cli::Command> NewInfoCommand(Runtime& rt) {
  return Leaf(rt, "info", "Get info about a document group from Terravane", cli::Command::kNoArgRule,
              [](cli::Context& ctx, Runtime& rt) {
                ctx.out << tvapi::GetDocumentGroupInfo(Session(rt)).text << '\n';
              });
}

}  // namespace cmd
