#include "cmd/base64.h"
#include "cmd/common.h"
#include "cmd/files.h"
#include "cmd/openbrowser.h"
#include "json/json.h"
#include "tvapi/document.h"

namespace cmd {
namespace {

// Delivers an asset's bytes: base64 wins over raw bytes, both over a named file, and without
// any of them the bytes go to a new temporary file.
void RunAsset(cli::Context& ctx, Runtime& rt) {
  std::string content = tvapi::GetAssetFromDocumentId(Token(rt), DocumentGroupId(rt), ctx.args[0], ctx.args[1]);
  if (ctx.Given("base64")) {
    ctx.out << Base64Encode(content) << "\n";
  } else if (ctx.Given("binary")) {
    ctx.out << content << "\n";
  } else if (std::string file = ctx.String("file"); !file.empty()) {
    if (std::string error = WriteWholeFile(file, content); !error.empty()) ctx.out << error << "\n";
  } else {
    std::string path;
    if (std::string error = WriteTempFile("tvane", "", content, &path); !error.empty()) {
      ctx.out << error << "\n";
    } else {
      ctx.out << "No output specified, file written to: " << path << "\n";
    }
  }
}

// Saves the document's PDF to a temporary file named after the document and, with --open,
// shows it in the desktop's viewer. Without a PDF asset id nothing is fetched.
void RunPdf(cli::Context& ctx, Runtime& rt) {
  const std::string& doc_id = ctx.args[0];
  std::string assets = tvapi::GetAssetsFromDocumentId(Token(rt), DocumentGroupId(rt), doc_id);
  if (assets.empty()) {
    ctx.out << "There are no assets associated with this document\n";
    return;
  }
  std::string pdf_id = json::Get(assets, "pdf.id").String();
  if (pdf_id.empty()) {
    ctx.out << "This document has no PDF asset\n" << assets << "\n";
    return;
  }
  std::string content = tvapi::GetAssetFromDocumentId(Token(rt), DocumentGroupId(rt), doc_id, pdf_id);
  std::string path;
  if (std::string error = WriteTempFile(doc_id + ".", ".pdf", content, &path); !error.empty()) {
    ctx.out << error << "\n";
    return;
  }
  ctx.out << "PDF saved to: " << path << "\n";
  if (ctx.Given("open")) {
    if (std::string error = openbrowser("file://" + path); !error.empty()) ctx.out << error << "\n";
  }
}

// Prints the ids of the documents found by searching for the instruments the document refers to.
void RunRelated(cli::Context& ctx, Runtime& rt) {
  for (const std::string& id : tvapi::GetRelatedDocumentIds(Token(rt), DocumentGroupId(rt), ctx.args[0])) {
    ctx.out << id << "\n";
  }
}

}  // namespace

std::unique_ptr<cli::Command> NewDocumentCommand(Runtime& rt) {
  auto group = Group("document [command]", "Get information about a document");
  group->min_args = 1;
  group->Add(Leaf(rt, "json [docid]", "Return the JSON body of a given document ID", 1,
                  PrintOperation(tvapi::GetJsonFromDocumentId)));
  auto& pdf = group->Add(Leaf(rt, "pdf [docid]", "Return the PDF asset for a given document ID", 1, RunPdf));
  BoolFlag(pdf, "open", "Open the PDF in default viewer");
  group->Add(Leaf(rt, "versions [docid]", "List versions for a given document", 1,
                  PrintOperation(tvapi::GetVersionsFromDocumentId)));
  group->Add(Leaf(rt, "assets [docid]", "List available assets for a given document", 1,
                  PrintOperation(tvapi::GetAssetsFromDocumentId)));
  group->Add(Leaf(rt, "related [docid]", "Get all document ids related to a given parent doc id", 1,
                  RunRelated));
  auto& asset = group->Add(Leaf(rt, "asset [docid] [assetid]", "Get asset from a known document by ID", 2, RunAsset));
  BoolFlag(asset, "base64", "Output in base64 format", true);
  BoolFlag(asset, "binary", "Output in binary format", true);
  StringFlag(asset, "file", "Output to file");
  return group;
}

}  // namespace cmd
