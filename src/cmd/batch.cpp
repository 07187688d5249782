#include "cmd/common.h"

namespace cmd {
namespace {

std::unique_ptr<cli::Command> NewImportCommand(Runtime& rt) {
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

}  // namespace

std::unique_ptr<cli::Command> NewBatchCommand(Runtime& rt) {
  auto group = Group("batch [command]", "Manage batches");
  group->Add(NewImportCommand(rt));
  auto& exp = group->Add(Leaf(rt, "export [batch id] [batch file]", "Export a batch", 1, NotAvailableYet(),
                              "Export the contents of a batch in Terravane batch file format. \nIf the "
                              "[batch file] parameter is ommitted, batch details will be dumped to screen."));
  BoolFlag(exp, "incomplete", "Only return incomplete documents (those not sent to search)");
  BoolFlag(exp, "complete", "Only return completed documents (those sent to search)");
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
