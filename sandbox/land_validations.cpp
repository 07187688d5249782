// Land validations: plat, replat and survey records, paged as asked, and changed.
#include <algorithm>

#include "base/text.h"
#include "resource.h"

namespace sandbox {
namespace {

// Expects the columns v.id, t.id, t.name, v.json in this order, as both queries below select them.
// The ids go in raw, so they come out as JSON numbers: the text "7" is written as 7.
std::string RecordJson(const Row& row) {
  return Obj().Raw("id", row[0]).Raw("type.id", row[1]).Text("type.name", row[2]).Raw("json", row[3]).str();
}

// Gives nullopt for an id that is not a number, is unknown or belongs to another group. Patch and
// delete call it first for that reason: their own statements filter by id alone and rely on this
// group check.
std::optional<std::string> LandValidationJson(Call& call, const std::string& id) {
  if (!IsNumber(id)) return std::nullopt;
  auto rows = call.db.Rows(
      "SELECT v.id, t.id, t.name, v.json FROM land_validations v JOIN "
      "land_validation_types t ON t.id = v.type_id WHERE v.id = ? AND "
      "v.document_group_id = ?",
      {std::stoll(id), call.group});
  if (rows.empty()) return std::nullopt;
  return RecordJson(rows[0]);
}

// Reads a positive integer parameter, `fallback` when absent.
bool PositiveParam(std::map<std::string, std::string>& params, const std::string& name, int64_t fallback,
                   int64_t* out) {
  // An absent parameter is fine, but one that is present must be at least 1: without `size` the
  // caller gets 25, while `size=0` returns false and leaves *out as it was.
  auto it = params.find(name);
  if (it == params.end()) {
    *out = fallback;
    return true;
  }
  if (!IsNumber(it->second) || std::stoll(it->second) < 1) return false;
  *out = std::stoll(it->second);
  return true;
}

// Loads the group's records, filters them here and only then cuts out the page, so `total` counts
// the matches and not the records on the page.
Reply ListLandValidations(Call& call) {
  int64_t size = 0, page = 0;
  if (!PositiveParam(call.params, "size", 25, &size)) return Error(400, "size must be a positive integer");
  if (!PositiveParam(call.params, "page", 1, &page)) return Error(400, "page must be a positive integer");
  // A larger size is lowered rather than refused, and the answer reports the lowered value.
  size = std::min<int64_t>(size, 10000);
  // An absent parameter reads as "", which the loop below takes as no filter. The type must match
  // as a whole, the search text may occur anywhere in `addition`, and both ignore ASCII case.
  std::string type = base::LowerAscii(call.params["type"]);
  std::string search = base::LowerAscii(call.params["search"]);
  // Only the page's records are turned into JSON, so that paging through many stays cheap.
  const std::vector<Row> rows = call.db.Rows(
      "SELECT v.id, t.id, t.name, v.json FROM land_validations v JOIN "
      "land_validation_types t ON t.id = v.type_id WHERE "
      "v.document_group_id = ? ORDER BY v.id",
      {call.group});
  // Holds pointers into `rows`, which is const and so cannot move its elements while they are in
  // use.
  std::vector<const Row*> matching;
  for (const Row& row : rows) {
    if (!type.empty() && base::LowerAscii(row[2]) != type) continue;
    if (!search.empty() && base::LowerAscii(json::Get(row[3], "addition").String()).find(search) == std::string::npos) {
      continue;
    }
    matching.push_back(&row);
  }
  int64_t total = static_cast<int64_t>(matching.size());
  // With 60 matches and size 25, page 3 runs from 50 to 60 and gives ten records. Page 4 has both
  // ends capped at 60 and gives an empty list, still with status 200.
  int64_t from = std::min(total, (page - 1) * size);
  int64_t to = std::min(total, from + size);
  std::vector<std::string> data;
  for (int64_t i = from; i < to; ++i) data.push_back(RecordJson(*matching[i]));
  return JsonReply(200,
                   Obj().Int("total", total).Int("page", page).Int("size", size).Raw("data", JoinArray(data)).str());
}

Reply GetLandValidation(Call& call) {
  const std::string& id = call.ids[0];
  auto record = LandValidationJson(call, id);
  return record ? JsonReply(200, *record) : Error(404, "land validation " + id + " not found");
}

// The type id for a body's `type` (a name, or an object with `name`), created when new; 0
// when the body gives no usable type.
int64_t TypeId(Call& call, const json::Result& type) {
  std::string name = IsObject(type) ? type.Get("name").String() : IsString(type) ? type.String() : "";
  if (name.empty()) return 0;
  // The insert is ignored when the name breaks a uniqueness constraint. The id is therefore looked
  // up by name, since an ignored insert would leave LastInsertId at some earlier row.
  call.db.Run("INSERT OR IGNORE INTO land_validation_types(name) VALUES(?)", {name});
  return std::stoll(call.db.Scalar("SELECT id FROM land_validation_types WHERE name = ?", {name}));
}

Reply CreateLandValidation(Call& call) {
  json::Result body = json::Parse(call.body);
  if (!IsObject(body)) return Error(400, "the body must be a JSON object with type and json");
  int64_t type = TypeId(call, body.Get("type"));
  if (type == 0) return Error(400, "type must be a name or an object with a name");
  json::Result data = body.Get("json");
  if (!IsObject(data) || json::Get(data.Raw(), "addition").String().empty()) {
    return Error(400, "json must be an object with an addition");
  }
  call.db.Run("INSERT INTO land_validations(document_group_id, type_id, json) VALUES(?, ?, ?)",
              {call.group, type, json::Reencode(data.Raw())});
  // LastInsertId must be read right after this insert, because TypeId may have inserted a row of
  // its own before. The record is then read back so that the answer has the type's name.
  return JsonReply(201, *LandValidationJson(call, std::to_string(call.db.LastInsertId())));
}

// Either `type` or `json` may be given alone, and the one left out keeps its stored value.
Reply PatchLandValidation(Call& call) {
  const std::string& id = call.ids[0];
  if (!LandValidationJson(call, id)) return Error(404, "land validation " + id + " not found");
  json::Result body = json::Parse(call.body);
  if (!IsObject(body)) return Error(400, "the body must be a JSON object");
  json::Result type = body.Get("type"), data = body.Get("json");
  if (!type.Exists() && !data.Exists()) return Error(400, "nothing to change: give type or json");
  if (type.Exists()) {
    int64_t type_id = TypeId(call, type);
    if (type_id == 0) return Error(400, "type must be a name or an object with a name");
    call.db.Run("UPDATE land_validations SET type_id = ? WHERE id = ?", {type_id, std::stoll(id)});
  }
  if (data.Exists()) {
    if (!IsObject(data) || json::Get(data.Raw(), "addition").String().empty()) {
      return Error(400, "json must be an object with an addition");
    }
    // The new json replaces the old as a whole; members are not merged, which is why `addition` is
    // required here too.
    call.db.Run("UPDATE land_validations SET json = ? WHERE id = ?", {json::Reencode(data.Raw()), std::stoll(id)});
  }
  return JsonReply(200, *LandValidationJson(call, id));
}

Reply DeleteLandValidation(Call& call) {
  const std::string& id = call.ids[0];
  // Checking first makes a second delete of the same id answer 404.
  if (!LandValidationJson(call, id)) return Error(404, "land validation " + id + " not found");
  call.db.Run("DELETE FROM land_validations WHERE id = ?", {std::stoll(id)});
  return JsonReply(200, Obj().Raw("id", id).Bool("deleted", true).str());
}

}  // namespace

const std::vector<Route>& LandValidationRoutes() {
  static const std::vector<Route> kRoutes = {
      {"GET", "/indexing/document-groups/:group/land-validations", ListLandValidations},
      {"POST", "/indexing/document-groups/:group/land-validations", CreateLandValidation},
      {"GET", "/indexing/document-groups/:group/land-validations/:id", GetLandValidation},
      {"PATCH", "/indexing/document-groups/:group/land-validations/:id", PatchLandValidation},
      {"DELETE", "/indexing/document-groups/:group/land-validations/:id", DeleteLandValidation},
  };
  return kRoutes;
}

}  // namespace sandbox
