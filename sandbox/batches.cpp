// Batches: made empty, from a search or from a batch file, patched with batch files, listed,
// exported with their documents, and queued back to search.
#include "documents.h"
#include "resource.h"
#include "seed.h"

namespace sandbox {
namespace {

// Places the document after the last one. An aggregate without GROUP BY returns one row even when
// nothing matches, so an empty batch works too: max is NULL, coalesce gives -1, and the position
// becomes 0. With positions 0 to 4 taken, the next is 5. OR IGNORE skips a row that breaks a
// uniqueness rule of the table, which leaves the earlier row's position and completed flag alone.
void AddToBatch(Call& call, const std::string& batch, const std::string& document) {
  call.db.Run(
      "INSERT OR IGNORE INTO batch_documents(batch_id, document_id, position, completed) "
      "SELECT ?1, ?2, coalesce(max(position), -1) + 1, 0 FROM batch_documents "
      "WHERE batch_id = ?1",
      {batch, document});
}

// Puts every document of a batch file into the batch.
std::optional<Reply> ApplyBatchFile(Call& call, const std::string& batch, const json::Result& file) {
  json::Result documents = file.Get("documents");
  if (!IsArray(documents)) return Error(400, "a batch file needs a documents array");
  // Set by the first element that can't be taken; it both ends the walk and becomes the result. An
  // empty optional means that every element went in.
  std::optional<Reply> failure;
  int index = 0;
  documents.ForEach([&](std::string_view, const json::Result& element) {
    std::string id;
    if (!IsObject(element)) {
      failure = Error(400, "documents." + std::to_string(index) + " is not an object");
    } else if ((failure = UpsertDocument(call, element, &id))) {
      // Keeps the status and rewrites only the message, so that the caller learns which element
      // failed: for the third one it starts with "documents.2: ".
      failure->body = Error(failure->status,
                            "documents." + std::to_string(index) + ": " + json::Get(failure->body, "message").String())
                          .body;
    } else {
      // UpsertDocument has filled in id by now, so the document is stored before the batch refers
      // to it.
      AddToBatch(call, batch, id);
    }
    ++index;
    return !failure;
  });
  return failure;
}

// Gives nothing when the batch does not exist in the caller's group, so other handlers also use it
// as their existence check, with include_documents false to spare reading the documents.
std::optional<std::string> BatchJson(Call& call, const std::string& id, bool include_documents,
                                     std::string_view filter = "") {
  auto rows = call.db.Rows(
      "SELECT id, name, search_id, file_url, created_at, updated_at FROM batches "
      "WHERE id = ? AND document_group_id = ?",
      {id, call.group});
  if (rows.empty()) return std::nullopt;
  const Row& b = rows[0];
  // The sum over no rows is NULL, which coalesce turns into 0 so that std::stoll gets a number.
  // The count yields a row even for an empty batch, so [0] exists.
  auto counts = call.db.Rows(
      "SELECT count(*), coalesce(sum(completed), 0) FROM batch_documents "
      "WHERE batch_id = ?",
      {id})[0];
  Obj o;
  o.Text("id", b[0]).Text("name", b[1]).Text("documentGroupId", call.group);
  if (!b[2].empty()) o.Text("searchId", b[2]);
  if (!b[3].empty()) o.Text("fileUrl", b[3]);
  o.Int("documentCount", std::stoll(counts[0])).Int("completedCount", std::stoll(counts[1]));
  o.Text("createdAt", b[4]).Text("updatedAt", b[5]);
  if (!include_documents) return o.str();
  // The filter only chooses between fixed pieces of SQL and is not itself put into the query. Any
  // value other than the two known ones lists all documents.
  std::string where = filter == "complete"     ? " AND bd.completed = 1"
                      : filter == "incomplete" ? " AND bd.completed = 0"
                                               : "";
  // Adds an empty array for the Appender to fill, so the documents go straight into the reply's
  // text one after another.
  std::string text = o.Raw("documents", "[]").str();
  json::Appender documents(std::move(text), "documents");
  // The tags of all the batch's documents are read at once, before the loop, instead of by one
  // query for each document.
  const TagMap tags =
      TagsOf(call.db, "WHERE t.document_id IN (SELECT document_id FROM batch_documents WHERE batch_id = ?)", id);
  for (const Row& row : call.db.Rows("SELECT d.id, d.json, d.version, d.created_at, d.updated_at, "
                                     "bd.completed FROM batch_documents bd JOIN documents d ON "
                                     "d.id = bd.document_id WHERE bd.batch_id = ?" +
                                         where + " ORDER BY bd.position",
                                     {id})) {
    documents.Append(json::Value::Raw(DocumentJson(call, row, tags, row[5] == "1")));
  }
  return documents.Finish();
}

Reply ListBatches(Call& call) {
  std::vector<std::string> batches;
  for (const Row& row : call.db.Rows("SELECT id FROM batches WHERE document_group_id = ? ORDER BY seq", {call.group})) {
    // The id comes from a query on the same group, so the batch is found and the result can be
    // used without a test.
    batches.push_back(*BatchJson(call, row[0], false));
  }
  return JsonReply(200, JoinArray(batches));
}

Reply GetBatch(Call& call) {
  const std::string& id = call.ids[0];
  // Present with any value but "0" means yes, so an empty value includes the documents as well.
  // count comes first because [] on a map would add the missing key.
  bool include = call.params.count("include-documents") && call.params["include-documents"] != "0";
  auto batch = BatchJson(call, id, include, call.params["filter[completedFilter]"]);
  return batch ? JsonReply(200, *batch) : Error(404, "batch " + id + " not found");
}

// The batch file a create or patch brings: fetched from its fileUrl, or the body itself
// when it holds documents.
std::optional<json::Result> BatchFile(Call& call, const json::Result& body, std::optional<Reply>* failure) {
  // A fetched file wins over documents in the body. There are three outcomes: a file, nothing with
  // failure set, or nothing with failure unset because the request brings no file. Callers
  // therefore test failure before they look at the file.
  if (call.file_text) {
    json::Result file = json::Parse(*call.file_text);
    if (!IsObject(file)) {
      *failure = Error(400, "the file at fileUrl is not a batch file (a JSON object)");
      return std::nullopt;
    }
    return file;
  }
  // The body itself serves as the batch file here, so its name and its documents come from the
  // same object.
  if (body.Get("documents").Exists()) return body;
  return std::nullopt;
}

Reply CreateBatch(Call& call) {
  json::Result body = json::Parse(call.body);
  if (!IsObject(body)) return Error(400, "the body must be a JSON object");
  std::optional<Reply> failure;
  auto file = BatchFile(call, body, &failure);
  if (failure) return *failure;
  if (body.Get("name").Exists() && !IsString(body.Get("name"))) {
    return Error(400, "name must be a string");
  }
  // The name is taken from the body, then from the file, then from a fixed text. Only a request
  // without a file can still lack a name after that and be refused.
  std::string name = body.Get("name").String();
  if (name.empty() && file) name = file->Get("name").String();
  if (name.empty() && file) name = "Imported batch";
  if (name.empty()) return Error(400, "name is required");
  std::string search = body.Get("searchId").String();
  // Looked up within the group and before the insert, so an unknown search leaves no batch behind.
  if (!search.empty() &&
      call.db.Scalar("SELECT id FROM searches WHERE id = ? AND document_group_id = ?", {search, call.group}).empty()) {
    return Error(404, "search " + search + " not found");
  }
  std::string id = NewId(call.db, "batch");
  std::string now = Now();
  std::string url = body.Get("fileUrl").String();
  // A missing search or address is stored as NULL, not as empty text.
  call.db.Run(
      "INSERT INTO batches(id, document_group_id, name, search_id, file_url, created_at, "
      "updated_at) VALUES(?, ?, ?, ?, ?, ?, ?)",
      {id, call.group, name, search.empty() ? Arg(nullptr) : Arg(search), url.empty() ? Arg(nullptr) : Arg(url), now,
       now});
  // Copies the search's results with their positions, none of them completed. This comes before
  // the batch file, whose documents then follow: after results at positions 0 to 9, the first new
  // document from the file gets 10.
  if (!search.empty()) {
    call.db.Run(
        "INSERT INTO batch_documents(batch_id, document_id, position, completed) "
        "SELECT ?, document_id, position, 0 FROM search_results WHERE search_id = ?",
        {id, search});
  }
  if (file) {
    // A failure in the file becomes the reply in place of the 201.
    if (auto f = ApplyBatchFile(call, id, *file)) return *f;
  }
  return JsonReply(201, *BatchJson(call, id, false));
}

Reply PatchBatch(Call& call) {
  const std::string& id = call.ids[0];
  if (!BatchJson(call, id, false)) return Error(404, "batch " + id + " not found");
  json::Result body = json::Parse(call.body);
  if (!IsObject(body)) return Error(400, "the body must be a JSON object");
  std::optional<Reply> failure;
  auto file = BatchFile(call, body, &failure);
  if (failure) return *failure;
  json::Result name = body.Get("name");
  // A request that gives only fileUrl gets past this check through its fetched text, which
  // BatchFile has already returned as the file.
  if (!file && !name.Exists()) return Error(400, "nothing to change: give name, fileUrl or documents");
  if (name.Exists()) {
    // A name may be left out, but one that is given must not be empty.
    if (!IsString(name) || name.String().empty()) return Error(400, "name must be a non-empty string");
    call.db.Run("UPDATE batches SET name = ? WHERE id = ?", {name.String(), id});
  }
  if (body.Get("fileUrl").Exists()) {
    call.db.Run("UPDATE batches SET file_url = ? WHERE id = ?", {body.Get("fileUrl").String(), id});
  }
  // The file's documents are added or updated; those already in the batch and not named in the
  // file stay.
  if (file) {
    if (auto f = ApplyBatchFile(call, id, *file)) return *f;
  }
  // Reached only when all changes went through, since a failure in the file returns before it.
  call.db.Run("UPDATE batches SET updated_at = ? WHERE id = ?", {Now(), id});
  return JsonReply(200, *BatchJson(call, id, false));
}

Reply DeleteBatch(Call& call) {
  const std::string& id = call.ids[0];
  if (!BatchJson(call, id, false)) return Error(404, "batch " + id + " not found");
  call.db.Run("DELETE FROM batches WHERE id = ?", {id});
  return JsonReply(200, Obj().Text("id", id).Bool("deleted", true).str());
}

Reply AddBatchDocument(Call& call) {
  const std::string& batch = call.ids[0];
  if (!BatchJson(call, batch, false)) return Error(404, "batch " + batch + " not found");
  json::Result body = json::Parse(call.body);
  if (!IsObject(body)) return Error(400, "the body must be a JSON object");
  // A bare document content is taken as {"json": content}.
  std::string wrapped;
  if (!body.Get("json").Exists()) wrapped = Obj().Raw("json", body.Raw()).str();
  // wrapped is declared outside the if so that its text lives until the handler ends; a parsed
  // result may point into the text it was read from.
  json::Result element = wrapped.empty() ? body : json::Parse(wrapped);
  std::string id;
  // Has to run before AddToBatch, because it supplies the document's id.
  if (auto failure = UpsertDocument(call, element, &id)) return *failure;
  AddToBatch(call, batch, id);
  call.db.Run("UPDATE batches SET updated_at = ? WHERE id = ?", {Now(), batch});
  return JsonReply(201, Obj().Text("id", id).Text("batchId", batch).str());
}

// Changes data although its route is a GET: every document of the batch is marked completed, which
// GetBatch then shows in completedCount and in its filter.
Reply QueueBatch(Call& call) {
  std::string to = call.params["exportTo"];
  if (to != "terravane") return Error(400, "exportTo must be terravane");
  std::string batch = call.params["batchId"];
  if (!BatchJson(call, batch, false)) return Error(404, "batch " + batch + " not found");
  // The UPDATE has no condition on completed, so documents that were already complete count again:
  // a batch of three with one complete reports 3 queued.
  int queued = call.db.Run("UPDATE batch_documents SET completed = 1 WHERE batch_id = ?", {batch});
  call.db.Run("UPDATE batches SET updated_at = ? WHERE id = ?", {Now(), batch});
  return JsonReply(
      200, Obj().Text("batchId", batch).Text("exportTo", to).Text("status", "queued").Int("queued", queued).str());
}

}  // namespace

const std::vector<Route>& BatchRoutes() {
  // The two routes that end in true are create and patch, the ones whose handlers use the fetched
  // text in call.file_text. The others leave the last fields at their defaults.
  static const std::vector<Route> kRoutes = {
      {"GET", "/indexing/document-groups/:group/batches", ListBatches},
      {"POST", "/indexing/document-groups/:group/batches", CreateBatch, Route::Access::kGroup, true},
      {"GET", "/indexing/document-groups/:group/batches/:id", GetBatch},
      {"PATCH", "/indexing/document-groups/:group/batches/:id", PatchBatch, Route::Access::kGroup, true},
      {"DELETE", "/indexing/document-groups/:group/batches/:id", DeleteBatch},
      {"POST", "/indexing/document-groups/:group/batches/:id/documents", AddBatchDocument},
      {"GET", "/indexing/document-groups/:group/queue-process-documents", QueueBatch},
  };
  return kRoutes;
}

}  // namespace sandbox
