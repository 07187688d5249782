/*
 * Builds requests to a document group's auto-completes endpoints and turns the replies into
 * outcomes. A listing's raw reply is rebuilt by AutoCompleteListDocument before Conclude joins it
 * with the response, while the single-record calls leave their reply to SendIndented.
 * ImportAutoCompletes sits on top: it sends a saved list entry by entry through the update and add
 * calls, and folds their outcomes into one.
 */
#include "tvapi/autocompletes.h"

#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "json/json.h"

namespace tvapi {
namespace {

constexpr std::string_view kListPath = "/document-groups/{documentGroupId}/auto-completes";
constexpr std::string_view kRecordPath = "/document-groups/{documentGroupId}/auto-completes/{autoCompleteId}";

// The listing's query: type unless "all", then search unless empty, in that order.
net::Query ListQuery(std::string_view type, std::string_view search) {
  net::Params params;
  // "all" is expressed by leaving the parameter out, so "all" with search "x" sends only search=x.
  if (type != "all") params.emplace_back("type", std::string(type));
  if (!search.empty()) params.emplace_back("search", std::string(search));
  return net::Query::AsGiven(std::move(params));
}

}  // namespace

std::string AutoCompleteListDocument(std::string_view body) {
  std::string doc = "{\"autocompletes\":";
  const size_t list = doc.size();
  // One strict pass over the whole answer both checks it and encodes it: an answer that is
  // not valid JSON gives null, never a list of nulls.
  if (!json::AppendCanonical(body, &doc) || doc[list] != '[') {
    // Cutting back to the prefix discards whatever the encoder appended, so a body of {"id":1}
    // ends as {"autocompletes":null}.
    doc.resize(list);
    return json::Indent(doc + "null}");
  }
  // In the canonical text an empty object is exactly "{}". The records kept are moved down over
  // the elements dropped, so that the list is never held twice.
  std::vector<std::pair<size_t, size_t>> records;
  // Positions are kept as offsets into doc, which works because Raw() views doc's own buffer. For
  // the same reason doc must not change until this walk is over.
  json::Parse(std::string_view(doc).substr(list)).ForEach([&](std::string_view, const json::Result& element) {
    std::string_view raw = element.Raw();
    if (raw.size() > 2 && raw[0] == '{') records.emplace_back(raw.data() - doc.data(), raw.size());
    return true;
  });
  size_t end = list + 1;
  // Records are handled in ascending order and move only downwards, so a write never reaches a
  // record still to be moved. With [3,{"a":1}] the record's 7 bytes go from list + 3 to list + 1,
  // and end becomes list + 8.
  for (const auto& [at, size] : records) {
    if (end > list + 1) doc[end++] = ',';
    // Source and target can overlap when a record moves by less than its own size, which memcpy
    // does not allow.
    std::memmove(doc.data() + end, doc.data() + at, size);
    end += size;
  }
  // This also cuts off the original closing bracket, hence the new one below.
  doc.resize(end);
  doc += "]}";
  return json::Indent(doc);
}

Outcome ExportAutoCompletes(const Session& session, std::string_view type, std::string_view search) {
  Call call = IndexingCall(session, "GET", std::string(kListPath));
  call.query = ListQuery(type, search);
  const net::Response response = Send(session, call);
  return Conclude(response, AutoCompleteListDocument(response.body));
}

Outcome CreateAutoComplete(const Session& session, std::string_view body) {
  Call call = IndexingCall(session, "POST", std::string(kListPath));
  call.body = std::string(body);
  return SendIndented(session, call);
}

Outcome AddAutoComplete(const Session& session, std::string_view type, std::string_view value) {
  std::string body = json::Set("", "type", json::Value::Text(type));
  body = json::Set(body, "value", json::Value::Text(value));
  return CreateAutoComplete(session, body);
}

Outcome UpdateAutoComplete(const Session& session, std::string_view auto_complete_id, std::string_view value) {
  Call call = IndexingCall(session, "PATCH", std::string(kRecordPath), {{"autoCompleteId", std::string(auto_complete_id)}});
  // Only the value is sent, so an update carries no type.
  call.body = json::Set("", "value", json::Value::Text(value));
  return SendIndented(session, call);
}

Outcome DeleteAutoComplete(const Session& session, std::string_view auto_complete_id) {
  return SendIndented(session,
                      IndexingCall(session, "DELETE", std::string(kRecordPath), {{"autoCompleteId", std::string(auto_complete_id)}}));
}

Outcome ImportAutoCompletes(const Session& session, std::string_view file_text, std::ostream& progress) {
  progress << "Importing autocompletes: " << json::Get(file_text, "autocompletes.#").String() << " entries\n"
           << std::flush;

  // Starting as answered lets an empty list count as a success.
  Outcome all{.answered = true, .text = "Complete"};
  auto import_entry = [&](const json::Result& entry) {
    json::Result id = entry.Get("id");
    std::string type = entry.Get("type").String();
    std::string value = entry.Get("value").String();
    const Outcome reply = id.Exists() ? UpdateAutoComplete(session, id.String(), value)
                                      : AddAutoComplete(session, type, value);
    // One unanswered entry marks the whole import. The status is that of the last entry sent,
    // while the problem is the first one met: if only the second of three entries has a problem,
    // that problem stays beside the third entry's status.
    all.answered = all.answered && reply.answered;
    all.status = reply.status;
    if (all.problem.empty()) all.problem = reply.problem;
    // Success is judged by an "id" in the reply, not by the status; a reply without one is
    // reported in full.
    if (json::Get(reply.text, "id").Exists()) {
      progress << '.';
    } else {
      progress << "\nId: " << (id.Exists() ? id.String() : "<new record>") << '\n'
               << type << ": " << value << '\n'
               << reply.text << '\n';
    }
    progress.flush();
    // Going on after a refusal lets the remaining entries still be sent.
    return true;
  };

  json::Result entries = json::Get(file_text, "autocompletes");
  if (entries.Exists()) {
    // A lone scalar is treated as a single entry, and null sends nothing.
    if (entries.IsContainer()) {
      entries.ForEach([&](std::string_view, const json::Result& entry) { return import_entry(entry); });
    } else if (entries.kind() != json::Kind::kNull) {
      import_entry(entries);
    }
  }
  return all;
}

}  // namespace tvapi
