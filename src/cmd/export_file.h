// Exports saved in files that the user keeps.
#pragma once

#include <functional>
#include <string>

#include "cli/command.h"
#include "tvapi/service.h"

namespace cmd {

// Saves the text that `fetch` gives in the file at `path`, whole or not at all. The file is
// opened first, so that a path that cannot be written is reported (on standard output, as the
// command's failure) before anything is asked of the service, and an interrupted run leaves
// nothing behind. The text is written only when the outcome succeeded; otherwise the file stays
// as it was and one line on standard error tells why.
void ExportToFile(cli::Context& ctx, const std::string& path, const std::function<tvapi::Outcome()>& fetch);

}  // namespace cmd
