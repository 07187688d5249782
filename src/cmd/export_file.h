// Exports saved in files that the user keeps.
#pragma once

#include <functional>
#include <string>

#include "base/file_writer.h"
#include "cli/command.h"
#include "tvapi/service.h"

namespace cmd {

// Asks the service for an export and writes what is to be saved into the file (as it arrives, or
// once the answer is in); tells the outcome.
using ExportFetch = std::function<tvapi::Outcome(base::FileWriter& file)>;

// Saves an export in the file at `path`, whole or not at all. The file is opened first, so that a
// path that cannot be written is reported (on standard output, as the command's failure) before
// anything is asked of the service, and an interrupted run leaves nothing behind. The file is
// kept only when the outcome succeeded; otherwise it stays as it was and one line on standard
// error tells why.
void ExportToFile(cli::Context& ctx, const std::string& path, const ExportFetch& fetch);

// The fetch of an operation whose result is the text to save.
ExportFetch SaveText(std::function<tvapi::Outcome()> operation);

}  // namespace cmd
