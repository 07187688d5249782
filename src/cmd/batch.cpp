#include "cmd/common.h"

namespace cmd {

std::unique_ptr<cli::Command> NewBatchCommand(Runtime& rt) {
  auto group = Group("batch [command]", "Manage batches");
  group->Add(NewBatchImportCommand(rt));
  group->Add(NewBatchExportCommand(rt));
  group->Add(Leaf(rt, "list", "List batches", cli::Command::kNoArgRule, NotAvailableYet()));
  group->Add(Leaf(rt, "info [batch id]", "Get information about a batch", 1, NotAvailableYet()));
  group->Add(Leaf(rt, "create [batch name] [searchid]", "Create a batch", 1, NotAvailableYet(),
                  "Batch name is required. Search ID is optional. If Search ID is supplied, \nthe batch will be "
                  "populated with documents from the search"));
  group->Add(Leaf(rt, "createfromtag [tag(s)]", "Create a batch from a tag or tags", 1, NotAvailableYet(),
                  "Run a search by tag and create a new batch using all documents returned \n\tfrom that search "
                  "naming the batch the same as the first tag."));
  group->Add(Leaf(rt, "delete [batchid]", "Delete a batch", 1, NotAvailableYet()));
  group->Add(Leaf(rt, "savetosearch [batchid]", "Save a batch to search", 1, NotAvailableYet()));
  return group;
}

}  // namespace cmd
