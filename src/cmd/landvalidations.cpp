#include <unistd.h>

#include <ostream>

#include "cmd/common.h"
#include "cmd/csv.h"
#include "cmd/files.h"
#include "tvapi/landvalidations.h"

namespace cmd {
namespace {

// Gathers the pages, telling a user at a terminal which page is being fetched.
// The line goes to standard error and is cleared at the end, so what the
// command prints or writes never changes.
std::string Gather(cli::Context& ctx, Runtime& rt, const std::string& search) {
  tvapi::PageProgress progress;
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  if (terminal) {
    progress = [&ctx](int64_t page, int64_t pages) {
      ctx.err << "\rFetching land validations: page " << page;
      if (pages > 0) ctx.err << " of " << pages;
      ctx.err << "\x1b[K" << std::flush;
    };
  }
  std::string doc = tvapi::ExportLandValidations(Token(rt), DocumentGroupId(rt), ctx.args[0], search, progress);
  if (terminal) ctx.err << "\r\x1b[K" << std::flush;
  return doc;
}

void List(cli::Context& ctx, Runtime& rt) {
  const std::string search = ctx.args.size() > 1 ? ctx.args[1] : "";
  const std::string doc = Gather(ctx, rt, search);
  PrintListing(ctx, doc, "landvalidations", {"id", "type.name", "json.addition"});
}

void Export(cli::Context& ctx, Runtime& rt) {
  const std::string doc = Gather(ctx, rt, "");
  const std::string error = WriteWholeFile(ctx.args[1], doc);
  if (!error.empty()) ctx.out << error << '\n';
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
