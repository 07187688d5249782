#include "base/file_writer.h"
#include "cmd/base64.h"
#include "cmd/common.h"
#include "cmd/openbrowser.h"
#include "json/json.h"
#include "tvapi/document.h"

namespace cmd {
namespace {

// Fetches the asset into a file opened beforehand (so that an unusable path is told before
// anything is fetched), its bytes written as they arrive; an answer that did not come whole
// leaves the file empty, as no answer does. Returns whether the file is in place, else prints
// why not.
bool FetchInto(cli::Context& ctx, base::FileWriter& file, const std::string& doc_id, const std::string& asset_id,
               Runtime& rt) {
  const tvapi::Outcome got = tvapi::GetAssetFromDocumentId(
      Session(rt), doc_id, asset_id, [&file](std::string_view bytes, std::string& error) {
        if (file.Write(bytes)) return true;
        error = file.Error();
        return false;
      });
  if ((got.answered || file.Clear()) && file.Commit()) return true;
  ctx.out << file.Error() << "\n";
  return false;
}

// Delivers an asset's bytes: base64 wins over raw bytes, both over a named file, and without
// any of them the bytes go to a new temporary file.
void RunAsset(cli::Context& ctx, Runtime& rt) {
  const auto fetch = [&] { return tvapi::GetAssetFromDocumentId(Session(rt), ctx.args[0], ctx.args[1]).text; };
  base::FileWriter file;
  if (ctx.Given("base64")) {
    ctx.out << Base64Encode(fetch()) << "\n";
  } else if (ctx.Given("binary")) {
    ctx.out << fetch() << "\n";
  } else if (!(ctx.String("file").empty() ? file.OpenUnique(base::TemporaryFolder(), "tvane", "")
                                          : file.Open(ctx.String("file")))) {
    ctx.out << file.Error() << "\n";
  } else if (FetchInto(ctx, file, ctx.args[0], ctx.args[1], rt) && ctx.String("file").empty()) {
    ctx.out << "No output specified, file written to: " << file.path() << "\n";
  }
}

// Saves the document's PDF to a temporary file named after the document and, with --open,
// shows it in the desktop's viewer. Without a PDF asset id nothing is fetched.
void RunPdf(cli::Context& ctx, Runtime& rt) {
  const std::string& doc_id = ctx.args[0];
  const std::string assets = tvapi::GetAssetsFromDocumentId(Session(rt), doc_id).text;
  if (assets.empty()) {
    ctx.out << "There are no assets associated with this document\n";
    return;
  }
  const std::string pdf_id = json::Get(assets, "pdf.id").String();
  if (pdf_id.empty()) {
    ctx.out << "This document has no PDF asset\n" << assets << "\n";
    return;
  }
  base::FileWriter file;
  if (!file.OpenUnique(base::TemporaryFolder(), doc_id + ".", ".pdf")) {
    ctx.out << file.Error() << "\n";
    return;
  }
  if (!FetchInto(ctx, file, doc_id, pdf_id, rt)) return;
  ctx.out << "PDF saved to: " << file.path() << "\n";
  if (ctx.Given("open")) {
    std::string hint;
    if (std::string error = openbrowser("file://" + file.path(), &hint); !error.empty()) ctx.out << error << "\n";
    if (!hint.empty()) ctx.err << hint << "\n";
  }
}

// Prints the ids of the documents found by searching for the instruments the document refers to.
// A search that gets no answer says so on standard output.
void RunRelated(cli::Context& ctx, Runtime& rt) {
  for (const std::string& id : tvapi::GetRelatedDocumentIds(Session(rt), ctx.args[0], ctx.out).ids) {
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
