#include "base/file_io.h"
#include "cmd/common.h"
#include "cmd/files.h"
#include "json/json.h"
#include "tvapi/batch_import.h"

namespace cmd {
namespace {

// Reads the file to import; on failure prints the failure's text and returns false, so that
// nothing is sent (an empty body would create an empty batch or save an empty document).
bool ReadImportFile(cli::Context& ctx, const std::string& path, std::string* text) {
  std::string error = base::ReadWholeFile(InputPath(path), text);
  if (error.empty()) return true;
  ctx.out << error << "\n";
  return false;
}

void ImportDocument(cli::Context& ctx, Runtime& rt) {
  std::string text;
  if (!ReadImportFile(ctx, ctx.args[1], &text)) return;
  ctx.out << tvapi::SaveDocumentToBatch(Session(rt), ctx.args[0], text).text << "\n";
}

void ImportUrl(cli::Context& ctx, Runtime& rt) {
  const tvapi::Outcome result = ctx.args.size() >= 2 ? tvapi::PatchBatchWithUrl(Session(rt), ctx.args[1], ctx.args[0])
                                                     : tvapi::CreateBatchWithUrl(Session(rt), ctx.args[0]);
  ctx.out << result.text << "\n";
}

// A file with a top-level "id" (null included) updates that batch; any other file creates one.
void ImportFile(cli::Context& ctx, Runtime& rt) {
  std::string text;
  if (!ReadImportFile(ctx, ctx.args[0], &text)) return;
  json::Result id = json::Get(text, "id");
  const tvapi::Outcome result = id.Exists() ? tvapi::PatchBatchWithFile(Session(rt), id.String(), text)
                                            : tvapi::CreateBatchWithFile(Session(rt), text);
  ctx.out << result.text << "\n";
}

}  // namespace

std::unique_ptr<cli::Command> NewBatchImportCommand(Runtime& rt) {
  auto group = Group("import [command]", "Import to a specific batch");
  group->Add(Leaf(rt, "document [batchid] [document json file]",
                  "Import a single document into an existing batch by ID", 2, ImportDocument));
  group->Add(Leaf(rt, "url [url to batch file] [batch id]", "Import a batch file from an HTTPS endpoint", 1,
                  ImportUrl,
                  "Import a batch file from an HTTPS endpoint. Url is required, batch id is optional. If batch "
                  "ID is provided, \nsystem will attempt to modify the existing batch. Otherwise it will create "
                  "a new batch"));
  group->Add(Leaf(rt, "file [filename]", "Import a batch file from local system", 1, ImportFile));
  return group;
}

}  // namespace cmd
