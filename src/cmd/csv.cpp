/*
 * Prints a list document either unchanged or as CSV lines. For CSV, the listing walks the array
 * and appends one line per record to a single string, which is written out only once complete.
 */
#include "cmd/csv.h"

#include <ostream>

#include "json/json.h"

namespace cmd {
namespace {

void AppendQuoted(std::string_view field, std::string* out) {
  out->push_back('"');
  for (char c : field) {
    // The extra quote goes in ahead of the original, so a"b becomes "a""b".
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

void AppendField(std::string_view field, std::string* out) {
  // Blanks alone do not call for quotes: Oak Grove stays bare as a first or second field.
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out->append(field);
  } else {
    AppendQuoted(field, out);
  }
}

}  // namespace

void AppendCsvLine(std::string_view first, std::string_view second, std::string_view third, std::string* out) {
  AppendField(first, out);
  out->push_back(',');
  AppendField(second, out);
  out->push_back(',');
  AppendQuoted(third, out);
  out->push_back('\n');
}

std::string CsvListing(std::string_view document, std::string_view list, const std::array<std::string_view, 3>& paths) {
  std::string out;
  json::Result records = json::Get(document, list);
  if (!records.Exists() || records.kind() != json::Kind::kArray) return out;
  records.ForEach([&](std::string_view, const json::Result& record) {
    AppendCsvLine(record.Get(paths[0]).String(), record.Get(paths[1]).String(), record.Get(paths[2]).String(), &out);
    // Returning true keeps ForEach going to the next element.
    return true;
  });
  return out;
}

void PrintListing(cli::Context& ctx, std::string_view document, std::string_view list,
                  const std::array<std::string_view, 3>& paths) {
  if (ctx.Given("csv")) {
    ctx.out << CsvListing(document, list, paths);
  } else {
    ctx.out << document << '\n';
  }
}

}  // namespace cmd
