#include <functional>
#include <ostream>

#include "cmd/common.h"
#include "cmd/csv.h"
#include "cmd/export_file.h"
#include "cmd/terminal.h"
#include "json/json.h"
#include "tvapi/landvalidations.h"

namespace cmd {
namespace {

// Runs `fetch`, telling a user at a terminal which page is being fetched. The line goes to
// standard error and is cleared at the end, so what the command prints or writes never changes.
// `streamed`: the list is printed while the pages come, so the line is shown only when standard
// output does not go to the terminal too, where it would fall between lines of the list.
tvapi::Outcome Gather(cli::Context& ctx, Runtime& rt, bool streamed,
                      const std::function<tvapi::Outcome(const tvapi::PageProgress&)>& fetch) {
  ProgressLine line(ctx.err, rt.err_is_terminal && !(streamed && rt.out_is_terminal));
  tvapi::PageProgress progress;
  if (line.shown()) {
    progress = [&line](int64_t page, int64_t pages) {
      line.Show("Fetching land validations: page " + std::to_string(page) +
                (pages > 0 ? " of " + std::to_string(pages) : ""));
    };
  }
  return fetch(progress);
}

void List(cli::Context& ctx, Runtime& rt) {
  const std::string search = ctx.args.size() > 1 ? ctx.args[1] : "";
  tvapi::Outcome list;
  if (ctx.Given("csv")) {
    list = Gather(ctx, rt, false, [&](const tvapi::PageProgress& progress) {
      return tvapi::ExportLandValidations(Session(rt), ctx.args[0], search, progress);
    });
    PrintListing(ctx, list.text, "landvalidations", {"id", "type.name", "json.addition"});
  } else {
    // Each page's records are laid out and printed while the next page travels; the pages stop
    // being asked for when standard output can no longer be written.
    json::IndentStream layout([&ctx](std::string_view piece) { ctx.out.write(piece.data(), piece.size()); });
    list = Gather(ctx, rt, true, [&](const tvapi::PageProgress& progress) {
      return tvapi::StreamLandValidations(
          Session(rt), ctx.args[0], search,
          [&](std::string_view piece) {
            layout.Feed(piece);
            return ctx.out.good();
          },
          progress);
    });
    layout.Finish();
    ctx.out << '\n';
  }
  // What was gathered is listed all the same; the pages that are missing are named apart.
  if (!list.ok()) {
    ctx.out.flush();
    ctx.err << "The list is incomplete: " << list.problem << std::endl;
  }
}

void Export(cli::Context& ctx, Runtime& rt) {
  ExportToFile(ctx, ctx.args[1], SaveText([&] {
                 return Gather(ctx, rt, false, [&](const tvapi::PageProgress& progress) {
                   return tvapi::ExportLandValidations(Session(rt), ctx.args[0], "", progress);
                 });
               }));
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
