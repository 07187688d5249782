#include "base/file_writer.h"
#include "cmd/common.h"
#include "cmd/export_file.h"
#include "json/json.h"
#include "tvapi/batch_export.h"

namespace cmd {
namespace {

// Lays the answer out into the batch file as it arrives, so that little is left to do once its
// last byte has come; the answer itself is held meanwhile, since the layout of what comes next
// may depend on what came before. A failure to write ends the transfer.
tvapi::Outcome SaveIndented(base::FileWriter& file,
                            const std::function<tvapi::Outcome(const net::BodySink&)>& fetch) {
  json::IndentStream layout([&file](std::string_view piece) { file.Write(piece); });
  tvapi::Outcome outcome = fetch([&](std::string_view bytes, std::string& error) {
    layout.Feed(bytes);
    if (file.failed_operation().empty()) return true;
    error = file.Error();
    return false;
  });
  if (outcome.ok()) layout.Finish();
  return outcome;
}

void Export(cli::Context& ctx, Runtime& rt) {
  // A flag counts when given, whatever its value; --complete wins over --incomplete.
  std::string filter = ctx.Given("complete") ? "complete" : ctx.Given("incomplete") ? "incomplete" : "";
  if (ctx.args.size() < 2) {
    // On the screen whatever came is shown, an error answer too.
    ctx.out << tvapi::ExportBatch(Session(rt), ctx.args[0], filter).text << "\n";
    return;
  }
  ExportToFile(ctx, ctx.args[1], [&](base::FileWriter& file) {
    return SaveIndented(file, [&](const net::BodySink& sink) {
      return tvapi::ExportBatch(Session(rt), ctx.args[0], filter, sink);
    });
  });
}

}  // namespace

std::unique_ptr<cli::Command> NewBatchExportCommand(Runtime& rt) {
  auto exp = Leaf(rt, "export [batch id] [batch file]", "Export a batch", 1, Export,
                  "Export the contents of a batch in Terravane batch file format. \nIf the "
                  "[batch file] parameter is ommitted, batch details will be dumped to screen.");
  BoolFlag(*exp, "incomplete", "Only return incomplete documents (those not sent to search)");
  BoolFlag(*exp, "complete", "Only return completed documents (those sent to search)");
  return exp;
}

}  // namespace cmd
