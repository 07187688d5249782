#include "cmd/common.h"

namespace cmd {

std::unique_ptr<cli::Command> NewBatchExportCommand(Runtime& rt) {
  auto exp = Leaf(rt, "export [batch id] [batch file]", "Export a batch", 1, NotAvailableYet(),
                              "Export the contents of a batch in Terravane batch file format. \nIf the "
                              "[batch file] parameter is ommitted, batch details will be dumped to screen.");
  BoolFlag(*exp, "incomplete", "Only return incomplete documents (those not sent to search)");
  BoolFlag(*exp, "complete", "Only return completed documents (those sent to search)");
  return exp;
}

}  // namespace cmd
