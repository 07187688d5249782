// Searches: a query run over the document group, its results kept for the document-ids request.
#include "documents.h"
#include "resource.h"
#include "search.h"
#include "seed.h"

namespace sandbox {
namespace {

// Runs the query once and stores the ids it finds, so SearchDocumentIds() gives the same list
// after documents change.
Reply CreateSearch(Call& call) {
  SearchQuery query;
  std::string error;
  // Parsing comes before the first write, so a refused query leaves no row behind.
  if (!query.Parse(call.body, &error)) return Error(400, error);
  const TagMap tags =
      TagsOf(call.db, "JOIN documents d ON d.id = t.document_id WHERE d.document_group_id = ?", call.group);
  std::string id = NewId(call.db, "search");
  // The search row goes in before its results, which reference it.
  call.db.Run("INSERT INTO searches(id, document_group_id, query, created_at) VALUES(?, ?, ?, ?)",
              {id, call.group, call.body, Now()});
  int64_t found = 0;
  for (const Row& row : call.db.Rows("SELECT id, json FROM documents WHERE document_group_id = ? "
                                     "ORDER BY seq",
                                     {call.group})) {
    // The cap counts matches, not documents read: a limit of 25 stops once positions 0 to 24 are
    // stored.
    if (query.limit() > 0 && found >= query.limit()) break;
    if (!query.Matches(row[1], TagsFor(tags, row[0]))) continue;
    // `found` is the next position, counted from 0, and after the loop the total.
    call.db.Run("INSERT INTO search_results(search_id, position, document_id) VALUES(?, ?, ?)", {id, found++, row[0]});
  }
  return JsonReply(201, Obj().Text("id", id).Text("documentGroupId", call.group).Int("total", found).str());
}

Reply SearchDocumentIds(Call& call) {
  const std::string& search = call.ids[0];
  // Asking for the group as well makes a search of another group answer 404, like one that does
  // not exist.
  if (call.db.Scalar("SELECT id FROM searches WHERE id = ? AND document_group_id = ?", {search, call.group}).empty()) {
    return Error(404, "search " + search + " not found");
  }
  std::vector<std::string> ids;
  for (const Row& row : call.db.Rows("SELECT document_id FROM search_results WHERE search_id = ? "
                                     "ORDER BY position",
                                     {search})) {
    ids.push_back(json::EncodeString(row[0]));
  }
  return JsonReply(200, JoinArray(ids));
}

}  // namespace

const std::vector<Route>& SearchRoutes() {
  static const std::vector<Route> kRoutes = {
      {"POST", "/api/document-groups/:group/searches", CreateSearch},
      {"GET", "/api/document-groups/:group/searches/:id/document-ids", SearchDocumentIds},
  };
  return kRoutes;
}

}  // namespace sandbox
