#include "cmd/common.h"

namespace cmd {

std::unique_ptr<cli::Command> NewInfoCommand(Runtime& rt) {
  return Leaf(rt, "info", "Get info about a document group from Terravane", cli::Command::kNoArgRule,
              NotAvailableYet());
}

}  // namespace cmd
