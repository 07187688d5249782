/*
 * Builds the "search" command group and the actions behind it. "create" collects criteria from
 * flags, submits one query and prints the search id, the batch reply or the document ids. The
 * shortcuts share one action and differ in the function that submits the search, while "documents"
 * starts from an id given by the user. Both of these end in PrintDocuments, which turns a search
 * id into a list of ids or a JSON array. The submitting functions index ctx.args directly and rely
 * on the minimum argument counts set in NewSearchCommand.
 */
#include <string>
#include <vector>

#include "cmd/common.h"
#include "json/json.h"
#include "tvapi/batch.h"
#include "tvapi/document.h"
#include "tvapi/search.h"

namespace cmd {
namespace {

// The criterion flags of "search create", in the order the query lists them.
struct Criterion {
  // Doubles as the key in tvapi::Criteria, so a renamed flag also changes what BuildSearchQuery is
  // given.
  const char* flag;
  const char* usage;
};
// Read twice: NewSearchCommand registers a list flag for each row and SearchCreate collects the
// values of those given. A new row therefore needs no other change here, but its name has to be
// one that BuildSearchQuery handles.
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

void PrintLines(cli::Context& ctx, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) ctx.out << line << "\n";
}

// Lists the documents a search found: their ids one per line or, with --json, one array of
// their document wrappers.
void PrintDocuments(cli::Context& ctx, Runtime& rt, std::string_view search_id) {
  // The ids are fetched in both modes. An empty list prints nothing in plain mode and an empty
  // array with --json.
  const std::vector<std::string> ids = tvapi::GetDocumentIdsFromSearchId(Session(rt), search_id).ids;
  // The flag's value counts, not its presence: --json=false lists plain ids.
  if (!ctx.FindFlag("json")->BoolValue()) {
    PrintLines(ctx, ids);
    return;
  }
  // The array is put together as text, so each wrapper has to be a complete JSON value by itself.
  // Ids d2 and d1 give "[" + wrapper of d2 + "," + wrapper of d1 + "]", in the order of the id
  // list.
  std::string documents = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) documents += ",";
    // One call per document, made one after the other, so the time a listing takes grows with the
    // number of ids.
    documents += tvapi::GetJsonFromDocumentId(Session(rt), ids[i]).text;
  }
  documents += "]";
  ctx.out << json::Indent(documents) << "\n";
}

void JsonFlag(cli::Command& c) { BoolFlag(c, "json", "Return documents as JSON"); }

// Registered with a minimum of one argument, which keeps args[0] valid; further words are ignored.
void SearchDocuments(cli::Context& ctx, Runtime& rt) { PrintDocuments(ctx, rt, ctx.args[0]); }

// A search that gets no answer says so on standard output, ahead of what the command prints.
void SearchCreate(cli::Context& ctx, Runtime& rt) {
  tvapi::Criteria criteria;
  for (const Criterion& c : kCriteria) {
    // Presence decides, so --city "" still makes a criterion holding one empty string.
    if (ctx.Given(c.flag)) criteria[c.flag] = ctx.Strings(c.flag);
  }
  // Has to come before the limit is added below, or the map would never be empty. Flags outside
  // kCriteria do not count: --limit 10 --docids alone prints the help.
  if (criteria.empty()) {
    ctx.out << ctx.command.HelpText();
    return;
  }
  // Sent even when the flag is absent, with its default of 2000. The number travels as text and
  // its range is not checked here: --limit=-3 becomes "-3".
  criteria["limit"] = {std::to_string(ctx.Int("limit"))};
  const std::string query = tvapi::BuildSearchQuery(criteria);
  // Returns before a request is made. As the test is on presence, --debug=false prints the query
  // as well.
  if (ctx.Given("debug")) {
    ctx.out << "QUERY:\n" << query << "\n";
    return;
  }
  // The id is empty when the search got no answer or a reply without an id; the branches below run
  // all the same.
  const std::string search_id = tvapi::Search(Session(rt), query, ctx.out).text;
  // Tested before docids, so --batch wins when both are given, even with an empty name.
  if (ctx.Given("batch")) {
    ctx.out << "Batch ID:\n" << tvapi::CreateBatch(Session(rt), ctx.String("batch"), search_id).text << "\n";
  } else if (ctx.Given("docids")) {
    ctx.out << "Document IDs:\n";
    PrintLines(ctx, tvapi::GetDocumentIdsFromSearchId(Session(rt), search_id).ids);
  } else {
    ctx.out << "Search ID:\n" << search_id << "\n";
  }
}

// A shortcut search: `submit` runs the search (a search that gets no answer says so on standard
// output) and returns its id, which is printed alone with --searchid, otherwise the found
// documents are listed.
using Submit = std::string (*)(cli::Context& ctx, Runtime& rt);

// Makes a leaf command whose action submits a search and prints its outcome. `min_args` has to
// cover every argument that `submit` reads without checking.
std::unique_ptr<cli::Command> Shortcut(Runtime& rt, std::string use, std::string short_help, int min_args,
                                       Submit submit, std::string searchid_usage, std::string long_help = "") {
  auto c = Leaf(
      rt, std::move(use), std::move(short_help), min_args,
      [submit](cli::Context& ctx, Runtime& r) {
        // `submit` is a plain function pointer captured by value, so the action holds nothing that
        // ends with this call.
        const std::string search_id = submit(ctx, r);
        // Checked ahead of the listing, so --searchid also wins over --json and no ids are
        // fetched.
        if (ctx.FindFlag("searchid")->BoolValue()) {
          ctx.out << search_id << "\n";
        } else {
          PrintDocuments(ctx, r, search_id);
        }
      },
      std::move(long_help));
  BoolFlag(*c, "searchid", std::move(searchid_usage));
  JsonFlag(*c);
  return c;
}

// Needs both words, book first, hence the minimum of 2 at its registration.
std::string SubmitBookPage(cli::Context& ctx, Runtime& rt) {
  return tvapi::SearchByBookPage(Session(rt), ctx.args[0], ctx.args[1], ctx.out).text;
}

std::string SubmitInstrument(cli::Context& ctx, Runtime& rt) {
  // The type is optional: "instrument N1" searches with an empty type, "instrument N1 DEED" with
  // DEED.
  tvapi::RelatedInstrument instrument{ctx.args[0], ctx.args.size() > 1 ? ctx.args[1] : ""};
  return tvapi::SearchByInstruments(Session(rt), {instrument}, ctx.out).text;
}

// Passes every argument on as a tag of its own, so a tag with a space has to be quoted in the
// shell.
std::string SubmitTag(cli::Context& ctx, Runtime& rt) { return tvapi::SearchByTag(Session(rt), ctx.args, ctx.out).text; }

std::string SubmitInstrumentType(cli::Context& ctx, Runtime& rt) {
  return tvapi::SearchByInstrumentType(Session(rt), ctx.args[0], ctx.out).text;
}

}  // namespace

std::unique_ptr<cli::Command> NewSearchCommand(Runtime& rt) {
  auto group = Group("search [type]", "Search Terravane document group");
  group->min_args = 1;
  // Add() returns the command it has taken over, so flags can still be attached to it.
  JsonFlag(group->Add(Leaf(rt, "documents [searchid]", "Return documents from an existing search ID", 1,
                           SearchDocuments)));
  // No argument rule, since SearchCreate takes its input from flags and does not read ctx.args.
  auto& create = group->Add(Leaf(rt, "create", "Search your document group", cli::Command::kNoArgRule,
                                 SearchCreate,
                                 "Search document group. See -h for available flags.\nMultiple values can be "
                                 "separated by comma, or pass the flag in a second time.\n   "));
  // Registers the same names that SearchCreate looks up, so the two cannot drift apart.
  for (const Criterion& c : kCriteria) StringListFlag(create, c.flag, c.usage);
  IntFlag(create, "limit", "Set a custom search record limit", 2000);
  BoolFlag(create, "debug", "Debug mode. Returns search query, but does not run the search.");
  BoolFlag(create, "docids", "Return document IDs instead of the search ID");
  StringFlag(create, "batch",
             "Set a batch name for a batch to push the results to. Populate the batch with the results of the "
             "search");

  const std::string instead = "Return search ID instead of document IDs";
  group->Add(Shortcut(rt, "bookpage [book] [page]", "Search documents by book and page.", 2, SubmitBookPage,
                      instead));
  group->Add(Shortcut(rt, "instrument [instrument number] [instrument type]",
                      "Search documents by instrument number. You can separate multiple numbers by a space", 1,
                      SubmitInstrument, instead));
  group->Add(Shortcut(rt, "tag [tag]", "Search documents by tag.", 1, SubmitTag, instead,
                      "Search documents by tag.\nSeveral tags may be given, separated by spaces; only documents "
                      "holding all of the tags match."));
  group->Add(Shortcut(rt, "instrumenttype [type]", "Search documents by instrument type.", 1, SubmitInstrumentType,
                      "Return search ID instead."));
  return group;
}

}  // namespace cmd
