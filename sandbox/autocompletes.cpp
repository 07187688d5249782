// Autocompletes: typed values offered while typing, listed by type and text, and changed.
#include "base/text.h"
#include "resource.h"

namespace sandbox {
namespace {

// Gives nothing both for an id that is not a number and for a record of another group. The
// handlers below call it before they change anything, and their UPDATE and DELETE statements,
// which name only the id, depend on that check to stay within the caller's group.
std::optional<std::string> AutocompleteJson(Call& call, const std::string& id) {
  // Has to come before std::stoll, which throws on text that is no number. The later std::stoll
  // calls in the handlers rely on this test too.
  if (!IsNumber(id)) return std::nullopt;
  auto rows = call.db.Rows(
      "SELECT id, type, value FROM autocompletes WHERE id = ? AND "
      "document_group_id = ?",
      {std::stoll(id), call.group});
  if (rows.empty()) return std::nullopt;
  // The id goes in raw and so comes out as a JSON number, while type and value are encoded as
  // strings.
  return Obj().Raw("id", rows[0][0]).Text("type", rows[0][1]).Text("value", rows[0][2]).str();
}

Reply ListAutocompletes(Call& call) {
  // A parameter that was not given reads as empty, and an empty filter lets every record through.
  std::string type = base::LowerAscii(call.params["type"]);
  std::string search = base::LowerAscii(call.params["search"]);
  std::vector<std::string> items;
  for (const Row& row : call.db.Rows("SELECT id, type, value FROM autocompletes WHERE "
                                     "document_group_id = ? ORDER BY id",
                                     {call.group})) {
    // The type must match as a whole and the search text may stand anywhere in the value, both
    // without regard to ASCII case: "ber" finds "Berlin", but the type "cit" does not find "city".
    if (!type.empty() && base::LowerAscii(row[1]) != type) continue;
    if (!search.empty() && base::LowerAscii(row[2]).find(search) == std::string::npos) continue;
    items.push_back(Obj().Raw("id", row[0]).Text("type", row[1]).Text("value", row[2]).str());
  }
  return JsonReply(200, JoinArray(items));
}

Reply GetAutocomplete(Call& call) {
  const std::string& id = call.ids[0];
  auto record = AutocompleteJson(call, id);
  return record ? JsonReply(200, *record) : Error(404, "autocomplete " + id + " not found");
}

Reply CreateAutocomplete(Call& call) {
  json::Result body = json::Parse(call.body);
  if (!IsObject(body)) return Error(400, "the body must be a JSON object with type and value");
  json::Result type = body.Get("type"), value = body.Get("value");
  if (!IsString(type) || type.String().empty() || !IsString(value) || value.String().empty()) {
    return Error(400, "type and value must be non-empty strings");
  }
  // An empty result means that the group has no such pair yet; otherwise the request ends with 409
  // and nothing is inserted.
  if (!call.db
           .Scalar("SELECT id FROM autocompletes WHERE document_group_id = ? AND type = ? AND "
                   "value = ?",
                   {call.group, type.String(), value.String()})
           .empty()) {
    return Error(409, "autocomplete " + type.String() + " " + value.String() + " already exists");
  }
  call.db.Run("INSERT INTO autocompletes(document_group_id, type, value) VALUES(?, ?, ?)",
              {call.group, type.String(), value.String()});
  // Reads the new row back by its id, so no other insert may come between the two statements. The
  // row was just stored under call.group, which is why the result is used without a test.
  return JsonReply(201, *AutocompleteJson(call, std::to_string(call.db.LastInsertId())));
}

Reply PatchAutocomplete(Call& call) {
  const std::string& id = call.ids[0];
  // Checked before the body, so an unknown id gives 404 even when the body is malformed.
  if (!AutocompleteJson(call, id)) return Error(404, "autocomplete " + id + " not found");
  json::Result body = json::Parse(call.body);
  json::Result value = body.Get("value"), type = body.Get("type");
  if (!IsObject(body) || !IsString(value)) return Error(400, "value must be a string");
  // The type may be left out. It is checked before the first UPDATE, so that a bad type does not
  // leave the value already changed.
  if (type.Exists() && (!IsString(type) || type.String().empty())) {
    return Error(400, "type must be a non-empty string");
  }
  call.db.Run("UPDATE autocompletes SET value = ? WHERE id = ?", {value.String(), std::stoll(id)});
  if (type.Exists()) call.db.Run("UPDATE autocompletes SET type = ? WHERE id = ?", {type.String(), std::stoll(id)});
  return JsonReply(200, *AutocompleteJson(call, id));
}

Reply DeleteAutocomplete(Call& call) {
  const std::string& id = call.ids[0];
  // The DELETE below names only the id; this lookup is what ties it to the group.
  if (!AutocompleteJson(call, id)) return Error(404, "autocomplete " + id + " not found");
  call.db.Run("DELETE FROM autocompletes WHERE id = ?", {std::stoll(id)});
  return JsonReply(200, Obj().Raw("id", id).Bool("deleted", true).str());
}

}  // namespace

const std::vector<Route>& AutocompleteRoutes() {
  // ids[0] in the handlers is the :id part, although :group comes first in the path; the group is
  // read from call.group.
  static const std::vector<Route> kRoutes = {
      {"GET", "/indexing/document-groups/:group/auto-completes", ListAutocompletes},
      {"POST", "/indexing/document-groups/:group/auto-completes", CreateAutocomplete},
      {"GET", "/indexing/document-groups/:group/auto-completes/:id", GetAutocomplete},
      {"PATCH", "/indexing/document-groups/:group/auto-completes/:id", PatchAutocomplete},
      {"DELETE", "/indexing/document-groups/:group/auto-completes/:id", DeleteAutocomplete},
  };
  return kRoutes;
}

}  // namespace sandbox
