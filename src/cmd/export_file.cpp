/*
 * Opens the target file before running the fetch, and commits it only when no file operation
 * failed and the outcome is ok.
 */
#include "cmd/export_file.h"

#include <ostream>

namespace cmd {

void ExportToFile(cli::Context& ctx, const std::string& path, const ExportFetch& fetch) {
  base::FileWriter file;
  if (!file.Open(path)) {
    ctx.out << file.Error() << '\n';
    return;
  }
  const tvapi::Outcome outcome = fetch(file);
  if (!file.failed_operation().empty()) {
    ctx.out << file.Error() << '\n';
  } else if (!outcome.ok()) {
    // Given up, not committed, so a failed fetch does not put its partial output in place.
    file.Abandon();
    ctx.err << path << " was not written: " << outcome.problem << std::endl;
  } else if (!file.Commit()) {
    ctx.out << file.Error() << '\n';
  }
}

ExportFetch SaveText(std::function<tvapi::Outcome()> operation) {
  return [operation = std::move(operation)](base::FileWriter& file) {
    tvapi::Outcome outcome = operation();
    // The result of Write goes unchecked here because ExportToFile asks the file for a failed
    // operation afterwards.
    if (outcome.ok()) file.Write(outcome.text);
    return outcome;
  };
}

}  // namespace cmd
