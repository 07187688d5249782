#include "base/file_writer.h"
#include "cmd/common.h"
#include "cmd/export_file.h"
#include "json/json.h"
#include "tvapi/batch_export.h"

namespace cmd {
namespace {

// Spools the answer as it arrives into an unnamed file beside the batch file, then lays it out
// from there into the batch file, so that memory stays bounded however large the batch. A
// failure of the spool is one of writing the batch file (they share the disk).
tvapi::Outcome SaveIndented(base::FileWriter& file,
                            const std::function<tvapi::Outcome(const net::BodySink&)>& fetch) {
  base::Spool spool;
  const auto spool_failed = [&] { return file.Fail(spool.failed_operation(), spool.error_number()); };
  if (!spool.Open(file.folder())) {
    spool_failed();
    return {};
  }
  tvapi::Outcome outcome = fetch([&](std::string_view bytes, std::string& error) {
    if (spool.Write(bytes)) return true;
    error = base::FileError(spool.failed_operation(), file.path(), spool.error_number());
    return false;
  });
  if (outcome.ok()) json::IndentTo(spool.Map(), [&file](std::string_view piece) { file.Write(piece); });
  if (!spool.failed_operation().empty()) spool_failed();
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
