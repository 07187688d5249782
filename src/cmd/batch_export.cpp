#include "cmd/common.h"
#include "cmd/export_file.h"
#include "tvapi/batch_export.h"

namespace cmd {
namespace {

void Export(cli::Context& ctx, Runtime& rt) {
  // A flag counts when given, whatever its value; --complete wins over --incomplete.
  std::string filter = ctx.Given("complete") ? "complete" : ctx.Given("incomplete") ? "incomplete" : "";
  const auto fetch = [&] { return tvapi::ExportBatch(Token(rt), DocumentGroupId(rt), ctx.args[0], filter); };
  if (ctx.args.size() < 2) {
    // On the screen whatever came is shown, an error answer too.
    ctx.out << fetch().text << "\n";
    return;
  }
  ExportToFile(ctx, ctx.args[1], fetch);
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
