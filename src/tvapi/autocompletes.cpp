#include "tvapi/autocompletes.h"

#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "json/json.h"
#include "net/url.h"
#include "tvapi/service.h"

namespace tvapi {
namespace {

constexpr std::string_view kListPath = "/document-groups/{documentGroupId}/auto-completes";
constexpr std::string_view kRecordPath = "/document-groups/{documentGroupId}/auto-completes/{autoCompleteId}";

// The listing's query: type unless "all", then search unless empty, each value form-encoded.
std::string ListQuery(std::string_view type, std::string_view search) {
  std::string query;
  auto add = [&query](std::string_view name, std::string_view value) {
    query += query.empty() ? '?' : '&';
    query += name;
    query += '=';
    query += net::EscapeQueryComponent(value);
  };
  if (type != "all") add("type", type);
  if (!search.empty()) add("search", search);
  return query;
}

}  // namespace

std::string AutoCompleteListDocument(std::string_view body) {
  std::string doc = "{\"autocompletes\":";
  const size_t list = doc.size();
  // One strict pass over the whole answer both checks it and encodes it: an answer that is
  // not valid JSON gives null, never a list of nulls.
  if (!json::AppendCanonical(body, &doc) || doc[list] != '[') {
    doc.resize(list);
    return json::Indent(doc + "null}");
  }
  // In the canonical text an empty object is exactly "{}". The records kept are moved down over
  // the elements dropped, so that the list is never held twice.
  std::vector<std::pair<size_t, size_t>> records;
  json::Parse(std::string_view(doc).substr(list)).ForEach([&](std::string_view, const json::Result& element) {
    std::string_view raw = element.Raw();
    if (raw.size() > 2 && raw[0] == '{') records.emplace_back(raw.data() - doc.data(), raw.size());
    return true;
  });
  size_t end = list + 1;
  for (const auto& [at, size] : records) {
    if (end > list + 1) doc[end++] = ',';
    std::memmove(doc.data() + end, doc.data() + at, size);
    end += size;
  }
  doc.resize(end);
  doc += "]}";
  return json::Indent(doc);
}

Outcome ExportAutoCompletes(std::string_view token, std::string_view document_group_id, std::string_view type,
                            std::string_view search) {
  Call call = IndexingCall("GET", std::string(kListPath) + ListQuery(type, search), token, document_group_id);
  const net::Response response = Send(call);
  return Conclude(response, AutoCompleteListDocument(response.body));
}

std::string CreateAutoComplete(std::string_view token, std::string_view document_group_id, std::string_view body) {
  Call call = IndexingCall("POST", std::string(kListPath), token, document_group_id);
  call.body = std::string(body);
  return SendIndented(call);
}

std::string AddAutoComplete(std::string_view token, std::string_view document_group_id, std::string_view type,
                            std::string_view value) {
  std::string body = json::Set("", "type", json::Value::Text(type));
  body = json::Set(body, "value", json::Value::Text(value));
  return CreateAutoComplete(token, document_group_id, body);
}

std::string UpdateAutoComplete(std::string_view token, std::string_view document_group_id,
                               std::string_view auto_complete_id, std::string_view value) {
  Call call = IndexingCall("PATCH", std::string(kRecordPath), token, document_group_id,
                           {{"autoCompleteId", std::string(auto_complete_id)}});
  call.body = json::Set("", "value", json::Value::Text(value));
  return SendIndented(call);
}

std::string DeleteAutoComplete(std::string_view token, std::string_view document_group_id,
                               std::string_view auto_complete_id) {
  Call call = IndexingCall("DELETE", std::string(kRecordPath), token, document_group_id,
                           {{"autoCompleteId", std::string(auto_complete_id)}});
  return SendIndented(call);
}

std::string ImportAutoCompletes(std::string_view token, std::string_view document_group_id,
                                std::string_view file_text, std::ostream& progress) {
  progress << "Importing autocompletes: " << json::Get(file_text, "autocompletes.#").String() << " entries\n"
           << std::flush;

  auto import_entry = [&](const json::Result& entry) {
    json::Result id = entry.Get("id");
    std::string type = entry.Get("type").String();
    std::string value = entry.Get("value").String();
    std::string reply = id.Exists() ? UpdateAutoComplete(token, document_group_id, id.String(), value)
                                    : AddAutoComplete(token, document_group_id, type, value);
    if (json::Get(reply, "id").Exists()) {
      progress << '.';
    } else {
      progress << "\nId: " << (id.Exists() ? id.String() : "<new record>") << '\n'
               << type << ": " << value << '\n'
               << reply << '\n';
    }
    progress.flush();
    return true;
  };

  json::Result entries = json::Get(file_text, "autocompletes");
  if (entries.Exists()) {
    if (entries.IsContainer()) {
      entries.ForEach([&](std::string_view, const json::Result& entry) { return import_entry(entry); });
    } else if (entries.kind() != json::Kind::kNull) {
      import_entry(entries);
    }
  }
  return "Complete";
}

}  // namespace tvapi
