#include "tvapi/autocompletes.h"

#include <ostream>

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

bool IsNonEmptyObject(const json::Result& r) {
  if (r.kind() != json::Kind::kObject) return false;
  bool any = false;
  r.ForEach([&any](std::string_view, const json::Result&) {
    any = true;
    return false;
  });
  return any;
}

}  // namespace

std::string AutoCompleteListDocument(std::string_view body) {
  std::string doc = "{\"autocompletes\":";
  json::Result list = json::Parse(body);
  if (list.Exists() && list.kind() == json::Kind::kArray) {
    doc += '[';
    bool first = true;
    list.ForEach([&](std::string_view, const json::Result& element) {
      if (IsNonEmptyObject(element)) {
        if (!first) doc += ',';
        first = false;
        doc += json::Reencode(element.Raw());
      }
      return true;
    });
    doc += ']';
  } else {
    doc += "null";
  }
  doc += '}';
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
