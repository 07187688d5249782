#include "cmd/common.h"

namespace cmd {
namespace {

// The criterion flags of "search create", in the order the query lists them.
struct Criterion {
  const char* flag;
  const char* usage;
};
constexpr Criterion kCriteria[] = {
    {"tag", "Search by tag (allows multiple)"},
    {"grantor", "Search by grantor (allows multiple)"},
    {"grantee", "Search by grantee (allows multiple)"},
    {"instrumentNumber", "Search by instrument number (allows multiple)"},
    {"instrumentType", "Search by instrument type (allows multiple)"},
    {"book", "Search by book (allows multiple)"},
    {"page", "Search by page (allows multiple)"},
    {"bookType", "Search by book type (allows multiple)"},
    {"dateFrom", "Search by from date (allows multiple)"},
    {"dateTo", "Search by to date (allows multiple)"},
    {"fileNumber", "Search by to file number (allows multiple)"},
    {"caseNumber", "Search by to case number (allows multiple)"},
    {"addition", "Search by addition (allows multiple)"},
    {"address", "Search by address (allows multiple)"},
    {"city", "Search by city (allows multiple)"},
    {"state", "Search by state (allows multiple)"},
    {"zip", "Search by zip (allows multiple)"},
};

}  // namespace

std::unique_ptr<cli::Command> NewSearchCommand(Runtime& rt) {
  auto group = Group("search [type]", "Search Terravane document group");
  group->min_args = 1;
  group->Add(Leaf(rt, "documents [searchid]", "Return documents from an existing search ID", 1, NotAvailableYet()));
  auto& create = group->Add(Leaf(rt, "create", "Search your document group", cli::Command::kNoArgRule,
                                 NotAvailableYet(),
                                 "Search document group. See -h for available flags.\nMultiple values can be "
                                 "separated by comma, or pass the flag in a second time.\n   "));
  for (const Criterion& c : kCriteria) StringListFlag(create, c.flag, c.usage);
  IntFlag(create, "limit", "Set a custom search record limit", 2000);
  BoolFlag(create, "debug", "Debug mode. Returns search query, but does not run the search.");
  BoolFlag(create, "docids", "Return document IDs instead of the search ID");
  StringFlag(create, "batch",
             "Set a batch name for a batch to push the results to. Populate the batch with the results of the "
             "search");
  return group;
}

}  // namespace cmd
