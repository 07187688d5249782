#include "cmd/export_file.h"

#include <ostream>

#include "base/file_writer.h"

namespace cmd {

void ExportToFile(cli::Context& ctx, const std::string& path, const std::function<tvapi::Outcome()>& fetch) {
  base::FileWriter file;
  if (!file.Open(path)) {
    ctx.out << file.Error() << '\n';
    return;
  }
  const tvapi::Outcome outcome = fetch();
  if (!outcome.ok()) {
    file.Abandon();
    ctx.err << path << " was not written: " << outcome.problem << std::endl;
    return;
  }
  if (!file.Write(outcome.text) || !file.Commit()) ctx.out << file.Error() << '\n';
}

}  // namespace cmd
