#include <ostream>

#include "cmd/common.h"
#include "cmd/csv.h"
#include "cmd/export_file.h"
#include "tvapi/landvalidations.h"

namespace cmd {
namespace {

// Gathers the pages, telling a user at a terminal which page is being fetched.
// The line goes to standard error and is cleared at the end, so what the
// command prints or writes never changes.
tvapi::Outcome Gather(cli::Context& ctx, Runtime& rt, const std::string& search) {
  tvapi::PageProgress progress;
  const bool terminal = rt.err_is_terminal;
  if (terminal) {
    progress = [&ctx](int64_t page, int64_t pages) {
      ctx.err << "\rFetching land validations: page " << page;
      if (pages > 0) ctx.err << " of " << pages;
      ctx.err << "\x1b[K" << std::flush;
    };
  }
  tvapi::Outcome list = tvapi::ExportLandValidations(Session(rt), ctx.args[0], search, progress);
  if (terminal) ctx.err << "\r\x1b[K" << std::flush;
  return list;
}

void List(cli::Context& ctx, Runtime& rt) {
  const std::string search = ctx.args.size() > 1 ? ctx.args[1] : "";
  const tvapi::Outcome list = Gather(ctx, rt, search);
  PrintListing(ctx, list.text, "landvalidations", {"id", "type.name", "json.addition"});
  // What was gathered is listed all the same; the pages that are missing are named apart.
  if (!list.ok()) {
    ctx.out.flush();
    ctx.err << "The list is incomplete: " << list.problem << std::endl;
  }
}

void Export(cli::Context& ctx, Runtime& rt) {
  ExportToFile(ctx, ctx.args[1], SaveText([&] { return Gather(ctx, rt, ""); }));
}

}  // namespace

std::unique_ptr<cli::Command> NewLandvalidationsCommand(Runtime& rt) {
  auto group = Group("landvalidations [command]", "Work with land validations");
  auto& list = group->Add(Leaf(rt, "list [type | all] [search]", "List landvalidations ", 1, List));
  BoolFlag(list, "csv", "List in CSV format instead of JSON");
  group->Add(Leaf(rt, "export [type | all] [filename]", "Export land validations ", 2, Export));
  return group;
}

}  // namespace cmd
