// Documents: a document's record, its assets (the PDF) and its versions.
#include "documents.h"

#include "seed.h"

namespace sandbox {

// Joins `from_where` into the SQL as it stands, so the variable part belongs in `arg`. Rows (A,
// x), (A, y), (B, z) become A: [x, y] and B: [z]; a document without tags gets no entry, which
// TagsFor covers.
TagMap TagsOf(Db& db, const std::string& from_where, const std::string& arg) {
  TagMap tags;
  for (const Row& row :
       db.Rows("SELECT t.document_id, t.tag FROM document_tags t " + from_where + " ORDER BY t.document_id, t.position",
               {arg})) {
    tags[row[0]].push_back(row[1]);
  }
  return tags;
}

// The result points into `tags` or at the static empty list, so it must not outlive the map.
const std::vector<std::string>& TagsFor(const TagMap& tags, const std::string& document) {
  static const std::vector<std::string> kNone;
  auto found = tags.find(document);
  return found == tags.end() ? kNone : found->second;
}

// Reads the row by position, so a query feeding it must select id, json, version, created_at,
// updated_at in that order. Without `completed` the member is left out rather than written as
// false.
std::string DocumentJson(const Call& call, const Row& row, const TagMap& tags, std::optional<bool> completed) {
  Obj o;
  o.Text("id", row[0]).Text("documentGroupId", call.group);
  o.Raw("tags", json::Value::Strings(TagsFor(tags, row[0])).json());
  o.Int("version", std::stoll(row[2])).Text("createdAt", row[3]).Text("updatedAt", row[4]);
  if (completed) o.Bool("completed", *completed);
  return o.Raw("json", row[1]).str();
}

// Three outcomes: a known id in this group is updated, an id held by another group is refused with
// 409, and an unknown or missing id leads to AddDocument. An unknown id is kept as given; only a
// missing one is generated.
std::optional<Reply> UpsertDocument(Call& call, const json::Result& element, std::string* id) {
  json::Result content = element.Get("json");
  bool has_member = false;
  // The assignment makes the lambda return false at the first member; an empty object never calls
  // it and is refused.
  content.ForEach([&](std::string_view, const json::Result&) { return !(has_member = true); });
  if (!IsObject(content) || !has_member) return Error(400, "a document needs a json object with members");
  std::string canonical = json::Reencode(content.Raw());
  *id = element.Get("id").String();
  // Unset means the element has no tag array, which leaves an existing document's tags alone; an
  // empty array is set and clears them.
  std::optional<std::vector<std::string>> tags;
  if (IsArray(element.Get("tags"))) {
    tags.emplace();
    element.Get("tags").ForEach([&](std::string_view, const json::Result& t) {
      tags->push_back(t.String());
      return true;
    });
  }
  if (!id->empty()) {
    // Looks the id up across all groups, so that one taken elsewhere is noticed here instead of
    // being treated as new.
    auto rows = call.db.Rows("SELECT document_group_id, json FROM documents WHERE id = ?", {*id});
    if (!rows.empty()) {
      if (rows[0][0] != call.group) return Error(409, "document " + *id + " belongs to another document group");
      // Both sides go through Reencode before they are compared, and equal json skips the
      // revision, so tags can change on their own.
      if (json::Reencode(rows[0][1]) != canonical) ReviseDocument(call.db, *id, canonical, Now());
      if (tags) {
        // Replaces the whole list, numbering positions from 0, which is the order TagsOf reads
        // back.
        call.db.Run("DELETE FROM document_tags WHERE document_id = ?", {*id});
        for (size_t i = 0; i < tags->size(); ++i) {
          call.db.Run("INSERT INTO document_tags(document_id, position, tag) VALUES(?, ?, ?)",
                      {*id, static_cast<int64_t>(i), (*tags)[i]});
        }
      }
      return std::nullopt;
    }
  } else {
    *id = NewId(call.db, "document");
  }
  AddDocument(call.db, call.group, *id, canonical, tags.value_or(std::vector<std::string>{}), Now());
  return std::nullopt;
}

namespace {

// Filters by group too, so a document of another group looks the same as a missing one. The
// handlers below call it first and answer 404 on nullopt.
std::optional<Row> FindDocument(Call& call, const std::string& id) {
  auto rows = call.db.Rows(
      "SELECT id, json, version, created_at, updated_at FROM documents "
      "WHERE id = ? AND document_group_id = ?",
      {id, call.group});
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

Reply NoDocument(const std::string& id) { return Error(404, "document " + id + " not found"); }

Reply GetDocument(Call& call) {
  const std::string& id = call.ids[0];
  auto row = FindDocument(call, id);
  if (!row) return NoDocument(id);
  return JsonReply(200, DocumentJson(call, *row, TagsOf(call.db, "WHERE t.document_id = ?", id)));
}

std::string AssetJson(const Row& row) {
  return Obj()
      .Text("id", row[0])
      .Text("kind", row[1])
      .Text("fileName", row[2])
      .Text("contentType", row[3])
      .Int("size", std::stoll(row[4]))
      .str();
}

Reply ListAssets(Call& call) {
  const std::string& id = call.ids[0];
  if (!FindDocument(call, id)) return NoDocument(id);
  Obj o;
  o.Text("documentId", id);
  std::vector<std::string> all;
  // Takes only the content's length from the database, not the content, which GetAsset delivers.
  for (const Row& row : call.db.Rows("SELECT id, kind, file_name, content_type, length(content) "
                                     "FROM assets WHERE document_id = ? ORDER BY kind",
                                     {id})) {
    // A PDF asset appears twice in the answer, under `pdf` and in `assets`; without one the `pdf`
    // member is missing.
    if (row[1] == "pdf") o.Raw("pdf", AssetJson(row));
    all.push_back(AssetJson(row));
  }
  return JsonReply(200, o.Raw("assets", JoinArray(all)).str());
}

Reply GetAsset(Call& call) {
  const std::string &id = call.ids[0], &asset = call.ids[1];
  if (!FindDocument(call, id)) return NoDocument(id);
  // Matching the document as well keeps an asset id from being read through another document's
  // path.
  auto rows = call.db.Rows("SELECT content_type, content FROM assets WHERE id = ? AND document_id = ?", {asset, id});
  if (rows.empty()) return Error(404, "asset " + asset + " not found");
  return Reply{200, rows[0][0], rows[0][1]};
}

Reply ListVersions(Call& call) {
  const std::string& id = call.ids[0];
  if (!FindDocument(call, id)) return NoDocument(id);
  std::vector<std::string> versions;
  for (const Row& row : call.db.Rows("SELECT version, created_at, json FROM versions "
                                     "WHERE document_id = ? ORDER BY version",
                                     {id})) {
    versions.push_back(Obj().Int("version", std::stoll(row[0])).Text("createdAt", row[1]).Raw("json", row[2]).str());
  }
  return JsonReply(200, Obj().Text("documentId", id).Raw("versions", JoinArray(versions)).str());
}

}  // namespace

// The handlers rely on the order of the placeholders: ids[0] is :id and ids[1] is :asset, while
// :group arrives as call.group.
const std::vector<Route>& DocumentRoutes() {
  static const std::vector<Route> kRoutes = {
      {"GET", "/indexing/document-groups/:group/documents/:id", GetDocument},
      {"GET", "/indexing/document-groups/:group/documents/:id/assets", ListAssets},
      {"GET", "/indexing/document-groups/:group/documents/:id/assets/:asset", GetAsset},
      {"GET", "/indexing/document-groups/:group/documents/:id/versions", ListVersions},
  };
  return kRoutes;
}

}  // namespace sandbox
