// The CSV listings of the autocomplete and land validation list documents.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "cli/command.h"

namespace cmd {

// One record as a CSV line ending in "\n": the third field always quoted, the first two quoted
// only when they hold a comma, a double quote, CR or LF; double quotes inside quotes doubled.
void AppendCsvLine(std::string_view first, std::string_view second, std::string_view third, std::string* out);

// One line per element of the document's array `list`, its fields the text forms of the three
// paths read from the element; nothing when `list` is not an array.
std::string CsvListing(std::string_view document, std::string_view list, const std::array<std::string_view, 3>& paths);

// Prints a list document as a listing command does: its CSV listing when the flag csv was given
// (whatever its value), otherwise the document and a line feed.
void PrintListing(cli::Context& ctx, std::string_view document, std::string_view list,
                  const std::array<std::string_view, 3>& paths);

}  // namespace cmd
