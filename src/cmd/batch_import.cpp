#include "cmd/common.h"

namespace cmd {

std::unique_ptr<cli::Command> NewBatchImportCommand(Runtime& rt) {
  auto group = Group("import [command]", "Import to a specific batch");
  group->Add(Leaf(rt, "document [batchid] [document json file]",
                  "Import a single document into an existing batch by ID", 2, NotAvailableYet()));
  group->Add(Leaf(rt, "url [url to batch file] [batch id]", "Import a batch file from an HTTPS endpoint", 1,
                  NotAvailableYet(),
                  "Import a batch file from an HTTPS endpoint. Url is required, batch id is optional. If batch "
                  "ID is provided, \nsystem will attempt to modify the existing batch. Otherwise it will create "
                  "a new batch"));
  group->Add(Leaf(rt, "file [filename]", "Import a batch file from local system", 1, NotAvailableYet()));
  return group;
}

}  // namespace cmd
