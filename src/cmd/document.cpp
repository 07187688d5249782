#include "cmd/common.h"

namespace cmd {

std::unique_ptr<cli::Command> NewDocumentCommand(Runtime& rt) {
  auto group = Group("document [command]", "Get information about a document");
  group->min_args = 1;
  group->Add(Leaf(rt, "json [docid]", "Return the JSON body of a given document ID", 1, NotAvailableYet()));
  auto& pdf = group->Add(Leaf(rt, "pdf [docid]", "Return the PDF asset for a given document ID", 1, NotAvailableYet()));
  BoolFlag(pdf, "open", "Open the PDF in default viewer");
  group->Add(Leaf(rt, "versions [docid]", "List versions for a given document", 1, NotAvailableYet()));
  group->Add(Leaf(rt, "assets [docid]", "List available assets for a given document", 1, NotAvailableYet()));
  group->Add(Leaf(rt, "related [docid]", "Get all document ids related to a given parent doc id", 1,
                  NotAvailableYet()));
  auto& asset = group->Add(Leaf(rt, "asset [docid] [assetid]", "Get asset from a known document by ID", 2,
                                NotAvailableYet()));
  BoolFlag(asset, "base64", "Output in base64 format", true);
  BoolFlag(asset, "binary", "Output in binary format", true);
  StringFlag(asset, "file", "Output to file");
  return group;
}

}  // namespace cmd
