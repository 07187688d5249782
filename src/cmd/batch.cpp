/*
 * Builds the batch command group and the handlers behind its simpler subcommands. Each handler
 * calls tvapi with the runtime's session and prints the text of the answer. Creating from a tag
 * chains two calls, a search and then a create that uses the search's result.
 */
#include "cmd/common.h"
#include "tvapi/batch.h"
#include "tvapi/search.h"

namespace cmd {
namespace {

void List(cli::Context& ctx, Runtime& rt) { ctx.out << tvapi::GetBatches(Session(rt)).text << "\n"; }

void Create(cli::Context& ctx, Runtime& rt) {
  // The search id is optional, so an empty string stands in when only the name is given.
  const std::string search_id = ctx.args.size() > 1 ? ctx.args[1] : "";
  ctx.out << tvapi::CreateBatch(Session(rt), ctx.args[0], search_id).text << "\n";
}

// Searches for all the tags and creates a batch, named after the first tag, from what was found.
// A search that gets no answer says so on standard output.
void CreateFromTag(cli::Context& ctx, Runtime& rt) {
  // All arguments go to the search as tags, and its text is passed on as the search id, so the
  // search has to finish before the batch is created.
  const std::string search_id = tvapi::SearchByTag(Session(rt), ctx.args, ctx.out).text;
  ctx.out << tvapi::CreateBatch(Session(rt), ctx.args[0], search_id).text << "\n";
}

}  // namespace

std::unique_ptr<cli::Command> NewBatchCommand(Runtime& rt) {
  auto group = Group("batch [command]", "Manage batches");
  group->Add(NewBatchImportCommand(rt));
  group->Add(NewBatchExportCommand(rt));
  group->Add(Leaf(rt, "list", "List batches", cli::Command::kNoArgRule, List));
  // An operation that needs no argument handling of its own is wrapped by PrintOperation instead
  // of getting a handler here.
  group->Add(Leaf(rt, "info [batch id]", "Get information about a batch", 1, PrintOperation(tvapi::BatchInfo)));
  group->Add(Leaf(rt, "create [batch name] [searchid]", "Create a batch", 1, Create,
                  "Batch name is required. Search ID is optional. If Search ID is supplied, \nthe batch will be "
                  "populated with documents from the search"));
  group->Add(Leaf(rt, "createfromtag [tag(s)]", "Create a batch from a tag or tags", 1, CreateFromTag,
                  "Run a search by tag and create a new batch using all documents returned \n\tfrom that search "
                  "naming the batch the same as the first tag."));
  group->Add(Leaf(rt, "delete [batchid]", "Delete a batch", 1, PrintOperation(tvapi::DeleteBatch)));
  group->Add(Leaf(rt, "savetosearch [batchid]", "Save a batch to search", 1,
                  PrintOperation(tvapi::SaveBatchToSearch)));
  return group;
}

}  // namespace cmd
