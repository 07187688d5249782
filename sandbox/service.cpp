#include "service.h"

#include <httplib.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "base/file_io.h"
#include "base/text.h"
#include "json/json.h"
#include "search.h"
#include "seed.h"

namespace sandbox {
namespace {

// A request target split into decoded path segments and query parameters.
struct Target {
  std::vector<std::string> segments;
  std::map<std::string, std::string> params;
};

std::string Decode(std::string_view s, bool plus_is_space) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    size_t digits = i + 1;
    uint32_t byte = 0;
    if (s[i] == '%' && base::ReadHex(s, &digits, 2, &byte)) {
      out += static_cast<char>(byte);
      i += 2;
    } else if (s[i] == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits "/a/b%2Fc/?x=1" into {"a", "b/c"} and {x: 1}; one trailing slash is dropped.
Target ParseTarget(std::string_view target) {
  Target t;
  size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? "" : target.substr(q + 1);
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  while (!path.empty()) {
    size_t slash = path.find('/');
    t.segments.push_back(Decode(path.substr(0, slash), false));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
    if (path.empty()) t.segments.emplace_back();
  }
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    if (!pair.empty()) {
      t.params[Decode(pair.substr(0, eq), true)] =
          eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1), true);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return t;
}

std::string Now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Builds a JSON object member by member with the path writer.
class Obj {
 public:
  Obj& Text(std::string_view path, std::string_view v) { return Put(path, json::Value::Text(v)); }
  Obj& Int(std::string_view path, int64_t v) { return Put(path, json::Value::Int(v)); }
  Obj& Bool(std::string_view path, bool v) { return Put(path, json::Value::Bool(v)); }
  Obj& Raw(std::string_view path, std::string_view v) { return Put(path, json::Value::Raw(v)); }
  const std::string& str() const { return text_; }

 private:
  Obj& Put(std::string_view path, const json::Value& v) {
    text_ = json::Set(text_, path, v);
    return *this;
  }
  std::string text_ = "{}";
};

std::string JoinArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

Reply JsonReply(int status, std::string body) { return Reply{status, "application/json", std::move(body)}; }

Reply Error(int status, std::string_view message) {
  static const std::map<int, std::string_view> kReasons = {
      {400, "Bad Request"}, {401, "Unauthorized"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {409, "Conflict"}, {500, "Internal Server Error"}};
  auto reason = kReasons.find(status);
  return JsonReply(status, Obj()
                               .Int("status", status)
                               .Text("error", reason == kReasons.end() ? "Error" : reason->second)
                               .Text("message", message)
                               .str());
}

bool IsObject(const json::Result& r) { return r.Exists() && r.kind() == json::Kind::kObject; }
bool IsArray(const json::Result& r) { return r.Exists() && r.kind() == json::Kind::kArray; }
bool IsString(const json::Result& r) { return r.Exists() && r.kind() == json::Kind::kString; }

// Reads a batch file named by URL: an http URL on loopback, or a file:// path.
bool FetchFileUrl(const std::string& url, std::string* text, std::string* error) {
  if (url.rfind("file://", 0) == 0) {
    std::string failure = base::ReadWholeFile(url.substr(7), text);
    if (!failure.empty()) *error = "fileUrl cannot be read: " + failure;
    return failure.empty();
  }
  if (url.rfind("http://", 0) != 0) {
    *error = "fileUrl must be an http URL on loopback or a file:// path";
    return false;
  }
  size_t path_at = url.find('/', 7);
  std::string host_port = url.substr(7, path_at == std::string::npos ? std::string::npos : path_at - 7);
  std::string host = host_port.substr(0, host_port.rfind(':'));
  if (host.rfind("[", 0) == 0) host = host_port.substr(0, host_port.find(']') + 1);
  if (host != "localhost" && host.rfind("127.", 0) != 0 && host != "[::1]") {
    *error = "fileUrl must be an http URL on loopback or a file:// path";
    return false;
  }
  httplib::Client client("http://" + host_port);
  client.set_connection_timeout(5);
  client.set_read_timeout(30);
  auto answer = client.Get(path_at == std::string::npos ? "/" : url.substr(path_at));
  if (!answer) {
    *error = "fileUrl cannot be fetched: " + httplib::to_string(answer.error());
    return false;
  }
  if (answer->status != 200) {
    *error = "fileUrl answered with status " + std::to_string(answer->status);
    return false;
  }
  *text = answer->body;
  return true;
}

// One request inside its transaction.
class Handler {
 public:
  Handler(Db& db, const std::string& method, Target target, const std::string& body,
          std::optional<std::string> file_text)
      : db_(db),
        method_(method),
        target_(std::move(target)),
        body_(body),
        file_text_(std::move(file_text)) {}

  Reply Login() {
    json::Result root = json::Parse(body_);
    if (!IsObject(root)) return Error(400, "the body must be a JSON object with email and password");
    auto user = db_.Rows("SELECT id, email, name, company_id, password FROM users WHERE email = ?",
                         {root.Get("email").String()});
    if (user.empty() || user[0][4] != root.Get("password").String()) {
      return Error(401, "invalid e-mail address or password");
    }
    std::random_device random;
    std::string token;
    for (int i = 0; i < 4; ++i) {
      char part[16];
      std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
      token += part;
    }
    db_.Run("INSERT INTO tokens(token, user_id, created_at) VALUES(?, ?, ?)",
            {token, user[0][0], Now()});
    return JsonReply(200, Obj()
                              .Text("token", token)
                              .Text("user.email", user[0][1])
                              .Text("user.name", user[0][2])
                              .Text("user.companyId", user[0][3])
                              .Raw("documentGroupIds",
                                   JoinArray({json::EncodeString(kDocumentGroupId)}))
                              .str());
  }

  Reply Route() {
    const auto& s = target_.segments;
    if (s.size() < 3 || s[1] != "document-groups") return NotFound();
    group_ = s[2];
    rest_.assign(s.begin() + 3, s.end());
    if (db_.Scalar("SELECT id FROM document_groups WHERE id = ?", {group_}).empty()) {
      return Error(404, "document group " + group_ + " not found");
    }
    return s[0] == "api" ? Portal() : Indexing();
  }

 private:
  Reply NotFound() {
    std::string path;
    for (const auto& seg : target_.segments) path += "/" + seg;
    return Error(404, "no such resource: " + method_ + " " + path);
  }
  Reply NotAllowed() { return Error(405, method_ + " is not allowed here"); }

  bool Is(size_t n, std::string_view first) const { return rest_.size() == n && rest_[0] == first; }

  Reply Portal() {
    if (Is(1, "searches")) return method_ == "POST" ? CreateSearch() : NotAllowed();
    if (Is(3, "searches") && rest_[2] == "document-ids") {
      return method_ == "GET" ? SearchDocumentIds(rest_[1]) : NotAllowed();
    }
    return NotFound();
  }

  Reply Indexing() {
    size_t n = rest_.size();
    const std::string& m = method_;
    if (n == 0) return m == "GET" ? GroupInfo() : NotAllowed();
    if (Is(1, "batches")) {
      if (m == "GET") return ListBatches();
      return m == "POST" ? CreateBatch() : NotAllowed();
    }
    if (Is(2, "batches")) {
      if (m == "GET") return GetBatch(rest_[1]);
      if (m == "PATCH") return PatchBatch(rest_[1]);
      return m == "DELETE" ? DeleteBatch(rest_[1]) : NotAllowed();
    }
    if (Is(3, "batches") && rest_[2] == "documents") {
      return m == "POST" ? AddBatchDocument(rest_[1]) : NotAllowed();
    }
    if (Is(1, "queue-process-documents")) return m == "GET" ? QueueBatch() : NotAllowed();
    if (Is(2, "documents")) return m == "GET" ? GetDocument(rest_[1]) : NotAllowed();
    if (Is(3, "documents") && rest_[2] == "assets") {
      return m == "GET" ? ListAssets(rest_[1]) : NotAllowed();
    }
    if (Is(4, "documents") && rest_[2] == "assets") {
      return m == "GET" ? GetAsset(rest_[1], rest_[3]) : NotAllowed();
    }
    if (Is(3, "documents") && rest_[2] == "versions") {
      return m == "GET" ? ListVersions(rest_[1]) : NotAllowed();
    }
    if (Is(1, "auto-completes")) {
      if (m == "GET") return ListAutocompletes();
      return m == "POST" ? CreateAutocomplete() : NotAllowed();
    }
    if (Is(2, "auto-completes")) {
      if (m == "GET") return GetAutocomplete(rest_[1]);
      if (m == "PATCH") return PatchAutocomplete(rest_[1]);
      return m == "DELETE" ? DeleteAutocomplete(rest_[1]) : NotAllowed();
    }
    if (Is(1, "land-validations")) {
      if (m == "GET") return ListLandValidations();
      return m == "POST" ? CreateLandValidation() : NotAllowed();
    }
    if (Is(2, "land-validations")) {
      if (m == "GET") return GetLandValidation(rest_[1]);
      if (m == "PATCH") return PatchLandValidation(rest_[1]);
      return m == "DELETE" ? DeleteLandValidation(rest_[1]) : NotAllowed();
    }
    if (Is(3, "companies") && rest_[2] == "orders") return m == "GET" ? ListOrders(rest_[1]) : NotAllowed();
    if (Is(4, "companies") && rest_[2] == "orders") {
      return m == "GET" ? GetOrder(rest_[1], rest_[3]) : NotAllowed();
    }
    return NotFound();
  }

  // --- document group and orders

  Reply GroupInfo() {
    auto row = db_.Rows("SELECT id, name, county, state, created_at FROM document_groups WHERE id = ?",
                        {group_})[0];
    auto count = [&](std::string_view table) {
      return std::stoll(db_.Scalar("SELECT count(*) FROM " + std::string(table) +
                                       " WHERE document_group_id = ?",
                                   {group_}));
    };
    return JsonReply(200, Obj()
                              .Text("id", row[0])
                              .Text("name", row[1])
                              .Text("county", row[2])
                              .Text("state", row[3])
                              .Int("documentCount", count("documents"))
                              .Int("batchCount", count("batches"))
                              .Int("autocompleteCount", count("autocompletes"))
                              .Int("landValidationCount", count("land_validations"))
                              .Text("createdAt", row[4])
                              .str());
  }

  bool CompanyExists(const std::string& company) {
    return !db_.Scalar("SELECT id FROM companies WHERE id = ?", {company}).empty();
  }

  Reply ListOrders(const std::string& company) {
    if (!CompanyExists(company)) return Error(404, "company " + company + " not found");
    std::vector<std::string> orders;
    for (const Row& row : db_.Rows("SELECT json FROM orders WHERE company_id = ? AND "
                                   "document_group_id = ? ORDER BY seq",
                                   {company, group_})) {
      orders.push_back(row[0]);
    }
    return JsonReply(200, JoinArray(orders));
  }

  Reply GetOrder(const std::string& company, const std::string& order) {
    if (!CompanyExists(company)) return Error(404, "company " + company + " not found");
    std::string j = db_.Scalar(
        "SELECT json FROM orders WHERE id = ? AND company_id = ? AND document_group_id = ?",
        {order, company, group_});
    return j.empty() ? Error(404, "order " + order + " not found") : JsonReply(200, j);
  }

  // --- documents

  // The tags of many documents in one query: `from_where` picks the document_tags rows t (with
  // any joins) by one parameter, `arg`; each document's tags come in their order.
  using TagMap = std::map<std::string, std::vector<std::string>>;
  TagMap TagsOf(const std::string& from_where, const std::string& arg) {
    TagMap tags;
    for (const Row& row : db_.Rows("SELECT t.document_id, t.tag FROM document_tags t " + from_where +
                                       " ORDER BY t.document_id, t.position",
                                   {arg})) {
      tags[row[0]].push_back(row[1]);
    }
    return tags;
  }

  static const std::vector<std::string>& TagsFor(const TagMap& tags, const std::string& document) {
    static const std::vector<std::string> kNone;
    auto found = tags.find(document);
    return found == tags.end() ? kNone : found->second;
  }

  // The document record; `completed` is added for documents listed in a batch.
  std::string DocumentJson(const Row& row, const TagMap& tags, std::optional<bool> completed = std::nullopt) {
    Obj o;
    o.Text("id", row[0]).Text("documentGroupId", group_);
    o.Raw("tags", json::Value::Strings(TagsFor(tags, row[0])).json());
    o.Int("version", std::stoll(row[2])).Text("createdAt", row[3]).Text("updatedAt", row[4]);
    if (completed) o.Bool("completed", *completed);
    return o.Raw("json", row[1]).str();
  }

  std::optional<Row> FindDocument(const std::string& id) {
    auto rows = db_.Rows("SELECT id, json, version, created_at, updated_at FROM documents "
                         "WHERE id = ? AND document_group_id = ?",
                         {id, group_});
    if (rows.empty()) return std::nullopt;
    return rows[0];
  }

  Reply GetDocument(const std::string& id) {
    auto row = FindDocument(id);
    if (!row) return Error(404, "document " + id + " not found");
    return JsonReply(200, DocumentJson(*row, TagsOf("WHERE t.document_id = ?", id)));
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

  Reply ListAssets(const std::string& id) {
    if (!FindDocument(id)) return Error(404, "document " + id + " not found");
    Obj o;
    o.Text("documentId", id);
    std::vector<std::string> all;
    for (const Row& row : db_.Rows("SELECT id, kind, file_name, content_type, length(content) "
                                   "FROM assets WHERE document_id = ? ORDER BY kind",
                                   {id})) {
      if (row[1] == "pdf") o.Raw("pdf", AssetJson(row));
      all.push_back(AssetJson(row));
    }
    return JsonReply(200, o.Raw("assets", JoinArray(all)).str());
  }

  Reply GetAsset(const std::string& id, const std::string& asset) {
    if (!FindDocument(id)) return Error(404, "document " + id + " not found");
    auto rows = db_.Rows("SELECT content_type, content FROM assets WHERE id = ? AND document_id = ?",
                         {asset, id});
    if (rows.empty()) return Error(404, "asset " + asset + " not found");
    return Reply{200, rows[0][0], rows[0][1]};
  }

  Reply ListVersions(const std::string& id) {
    if (!FindDocument(id)) return Error(404, "document " + id + " not found");
    std::vector<std::string> versions;
    for (const Row& row : db_.Rows("SELECT version, created_at, json FROM versions "
                                   "WHERE document_id = ? ORDER BY version",
                                   {id})) {
      versions.push_back(Obj()
                             .Int("version", std::stoll(row[0]))
                             .Text("createdAt", row[1])
                             .Raw("json", row[2])
                             .str());
    }
    return JsonReply(200, Obj().Text("documentId", id).Raw("versions", JoinArray(versions)).str());
  }

  // Creates or updates the document an element of a batch file describes ({id, json, tags});
  // its id in *id, or an error answer.
  std::optional<Reply> UpsertDocument(const json::Result& element, std::string* id) {
    json::Result content = element.Get("json");
    bool has_member = false;
    content.ForEach([&](std::string_view, const json::Result&) { return !(has_member = true); });
    if (!IsObject(content) || !has_member) return Error(400, "a document needs a json object with members");
    std::string canonical = json::Reencode(content.Raw());
    *id = element.Get("id").String();
    std::optional<std::vector<std::string>> tags;
    if (IsArray(element.Get("tags"))) {
      tags.emplace();
      element.Get("tags").ForEach([&](std::string_view, const json::Result& t) {
        tags->push_back(t.String());
        return true;
      });
    }
    if (!id->empty()) {
      auto rows = db_.Rows("SELECT document_group_id, json FROM documents WHERE id = ?", {*id});
      if (!rows.empty()) {
        if (rows[0][0] != group_) return Error(409, "document " + *id + " belongs to another document group");
        if (json::Reencode(rows[0][1]) != canonical) ReviseDocument(db_, *id, canonical, Now());
        if (tags) {
          db_.Run("DELETE FROM document_tags WHERE document_id = ?", {*id});
          for (size_t i = 0; i < tags->size(); ++i) {
            db_.Run("INSERT INTO document_tags(document_id, position, tag) VALUES(?, ?, ?)",
                    {*id, static_cast<int64_t>(i), (*tags)[i]});
          }
        }
        return std::nullopt;
      }
    } else {
      *id = NewId(db_, "document");
    }
    AddDocument(db_, group_, *id, canonical, tags.value_or(std::vector<std::string>{}), Now());
    return std::nullopt;
  }

  void AddToBatch(const std::string& batch, const std::string& document) {
    db_.Run("INSERT OR IGNORE INTO batch_documents(batch_id, document_id, position, completed) "
            "SELECT ?1, ?2, coalesce(max(position), -1) + 1, 0 FROM batch_documents "
            "WHERE batch_id = ?1",
            {batch, document});
  }

  // Puts every document of a batch file into the batch.
  std::optional<Reply> ApplyBatchFile(const std::string& batch, const json::Result& file) {
    json::Result documents = file.Get("documents");
    if (!IsArray(documents)) return Error(400, "a batch file needs a documents array");
    std::optional<Reply> failure;
    int index = 0;
    documents.ForEach([&](std::string_view, const json::Result& element) {
      std::string id;
      if (!IsObject(element)) {
        failure = Error(400, "documents." + std::to_string(index) + " is not an object");
      } else if ((failure = UpsertDocument(element, &id))) {
        failure->body = Error(failure->status, "documents." + std::to_string(index) + ": " +
                                                   json::Get(failure->body, "message").String())
                            .body;
      } else {
        AddToBatch(batch, id);
      }
      ++index;
      return !failure;
    });
    return failure;
  }

  // --- batches

  std::optional<std::string> BatchJson(const std::string& id, bool include_documents,
                                       std::string_view filter = "") {
    auto rows = db_.Rows("SELECT id, name, search_id, file_url, created_at, updated_at FROM batches "
                         "WHERE id = ? AND document_group_id = ?",
                         {id, group_});
    if (rows.empty()) return std::nullopt;
    const Row& b = rows[0];
    auto counts = db_.Rows("SELECT count(*), coalesce(sum(completed), 0) FROM batch_documents "
                           "WHERE batch_id = ?",
                           {id})[0];
    Obj o;
    o.Text("id", b[0]).Text("name", b[1]).Text("documentGroupId", group_);
    if (!b[2].empty()) o.Text("searchId", b[2]);
    if (!b[3].empty()) o.Text("fileUrl", b[3]);
    o.Int("documentCount", std::stoll(counts[0])).Int("completedCount", std::stoll(counts[1]));
    o.Text("createdAt", b[4]).Text("updatedAt", b[5]);
    if (!include_documents) return o.str();
    std::string where = filter == "complete"     ? " AND bd.completed = 1"
                        : filter == "incomplete" ? " AND bd.completed = 0"
                                                 : "";
    std::string text = o.Raw("documents", "[]").str();
    json::Appender documents(std::move(text), "documents");
    const TagMap tags = TagsOf("WHERE t.document_id IN (SELECT document_id FROM batch_documents WHERE batch_id = ?)", id);
    for (const Row& row : db_.Rows("SELECT d.id, d.json, d.version, d.created_at, d.updated_at, "
                                   "bd.completed FROM batch_documents bd JOIN documents d ON "
                                   "d.id = bd.document_id WHERE bd.batch_id = ?" +
                                       where + " ORDER BY bd.position",
                                   {id})) {
      documents.Append(json::Value::Raw(DocumentJson(row, tags, row[5] == "1")));
    }
    return documents.Finish();
  }

  Reply ListBatches() {
    std::vector<std::string> batches;
    for (const Row& row : db_.Rows("SELECT id FROM batches WHERE document_group_id = ? ORDER BY seq",
                                   {group_})) {
      batches.push_back(*BatchJson(row[0], false));
    }
    return JsonReply(200, JoinArray(batches));
  }

  Reply GetBatch(const std::string& id) {
    bool include = target_.params.count("include-documents") &&
                   target_.params["include-documents"] != "0";
    auto batch = BatchJson(id, include, target_.params["filter[completedFilter]"]);
    return batch ? JsonReply(200, *batch) : Error(404, "batch " + id + " not found");
  }

  // The batch file a create or patch brings: fetched from its fileUrl, or the body itself
  // when it holds documents.
  std::optional<json::Result> BatchFile(const json::Result& body, std::optional<Reply>* failure) {
    if (file_text_) {
      json::Result file = json::Parse(*file_text_);
      if (!IsObject(file)) {
        *failure = Error(400, "the file at fileUrl is not a batch file (a JSON object)");
        return std::nullopt;
      }
      return file;
    }
    if (body.Get("documents").Exists()) return body;
    return std::nullopt;
  }

  Reply CreateBatch() {
    json::Result body = json::Parse(body_);
    if (!IsObject(body)) return Error(400, "the body must be a JSON object");
    std::optional<Reply> failure;
    auto file = BatchFile(body, &failure);
    if (failure) return *failure;
    if (body.Get("name").Exists() && !IsString(body.Get("name"))) {
      return Error(400, "name must be a string");
    }
    std::string name = body.Get("name").String();
    if (name.empty() && file) name = file->Get("name").String();
    if (name.empty() && file) name = "Imported batch";
    if (name.empty()) return Error(400, "name is required");
    std::string search = body.Get("searchId").String();
    if (!search.empty() &&
        db_.Scalar("SELECT id FROM searches WHERE id = ? AND document_group_id = ?", {search, group_})
            .empty()) {
      return Error(404, "search " + search + " not found");
    }
    std::string id = NewId(db_, "batch");
    std::string now = Now();
    std::string url = body.Get("fileUrl").String();
    db_.Run("INSERT INTO batches(id, document_group_id, name, search_id, file_url, created_at, "
            "updated_at) VALUES(?, ?, ?, ?, ?, ?, ?)",
            {id, group_, name, search.empty() ? Arg(nullptr) : Arg(search),
             url.empty() ? Arg(nullptr) : Arg(url), now, now});
    if (!search.empty()) {
      db_.Run("INSERT INTO batch_documents(batch_id, document_id, position, completed) "
              "SELECT ?, document_id, position, 0 FROM search_results WHERE search_id = ?",
              {id, search});
    }
    if (file) {
      if (auto f = ApplyBatchFile(id, *file)) return *f;
    }
    return JsonReply(201, *BatchJson(id, false));
  }

  Reply PatchBatch(const std::string& id) {
    if (!BatchJson(id, false)) return Error(404, "batch " + id + " not found");
    json::Result body = json::Parse(body_);
    if (!IsObject(body)) return Error(400, "the body must be a JSON object");
    std::optional<Reply> failure;
    auto file = BatchFile(body, &failure);
    if (failure) return *failure;
    json::Result name = body.Get("name");
    if (!file && !name.Exists()) return Error(400, "nothing to change: give name, fileUrl or documents");
    if (name.Exists()) {
      if (!IsString(name) || name.String().empty()) return Error(400, "name must be a non-empty string");
      db_.Run("UPDATE batches SET name = ? WHERE id = ?", {name.String(), id});
    }
    if (body.Get("fileUrl").Exists()) {
      db_.Run("UPDATE batches SET file_url = ? WHERE id = ?", {body.Get("fileUrl").String(), id});
    }
    if (file) {
      if (auto f = ApplyBatchFile(id, *file)) return *f;
    }
    db_.Run("UPDATE batches SET updated_at = ? WHERE id = ?", {Now(), id});
    return JsonReply(200, *BatchJson(id, false));
  }

  Reply DeleteBatch(const std::string& id) {
    if (!BatchJson(id, false)) return Error(404, "batch " + id + " not found");
    db_.Run("DELETE FROM batches WHERE id = ?", {id});
    return JsonReply(200, Obj().Text("id", id).Bool("deleted", true).str());
  }

  Reply AddBatchDocument(const std::string& batch) {
    if (!BatchJson(batch, false)) return Error(404, "batch " + batch + " not found");
    json::Result body = json::Parse(body_);
    if (!IsObject(body)) return Error(400, "the body must be a JSON object");
    // A bare document content is taken as {"json": content}.
    std::string wrapped;
    if (!body.Get("json").Exists()) wrapped = Obj().Raw("json", body.Raw()).str();
    json::Result element = wrapped.empty() ? body : json::Parse(wrapped);
    std::string id;
    if (auto failure = UpsertDocument(element, &id)) return *failure;
    AddToBatch(batch, id);
    db_.Run("UPDATE batches SET updated_at = ? WHERE id = ?", {Now(), batch});
    return JsonReply(201, Obj().Text("id", id).Text("batchId", batch).str());
  }

  Reply QueueBatch() {
    std::string to = target_.params["exportTo"];
    if (to != "terravane") return Error(400, "exportTo must be terravane");
    std::string batch = target_.params["batchId"];
    if (!BatchJson(batch, false)) return Error(404, "batch " + batch + " not found");
    int queued = db_.Run("UPDATE batch_documents SET completed = 1 WHERE batch_id = ?", {batch});
    db_.Run("UPDATE batches SET updated_at = ? WHERE id = ?", {Now(), batch});
    return JsonReply(200, Obj()
                              .Text("batchId", batch)
                              .Text("exportTo", to)
                              .Text("status", "queued")
                              .Int("queued", queued)
                              .str());
  }

  // --- searches

  Reply CreateSearch() {
    SearchQuery query;
    std::string error;
    if (!query.Parse(body_, &error)) return Error(400, error);
    const TagMap tags = TagsOf("JOIN documents d ON d.id = t.document_id WHERE d.document_group_id = ?", group_);
    std::string id = NewId(db_, "search");
    db_.Run("INSERT INTO searches(id, document_group_id, query, created_at) VALUES(?, ?, ?, ?)",
            {id, group_, body_, Now()});
    int64_t found = 0;
    for (const Row& row : db_.Rows("SELECT id, json FROM documents WHERE document_group_id = ? "
                                   "ORDER BY seq",
                                   {group_})) {
      if (query.limit() > 0 && found >= query.limit()) break;
      if (!query.Matches(row[1], TagsFor(tags, row[0]))) continue;
      db_.Run("INSERT INTO search_results(search_id, position, document_id) VALUES(?, ?, ?)",
              {id, found++, row[0]});
    }
    return JsonReply(201, Obj().Text("id", id).Text("documentGroupId", group_).Int("total", found).str());
  }

  Reply SearchDocumentIds(const std::string& search) {
    if (db_.Scalar("SELECT id FROM searches WHERE id = ? AND document_group_id = ?", {search, group_})
            .empty()) {
      return Error(404, "search " + search + " not found");
    }
    std::vector<std::string> ids;
    for (const Row& row : db_.Rows("SELECT document_id FROM search_results WHERE search_id = ? "
                                   "ORDER BY position",
                                   {search})) {
      ids.push_back(json::EncodeString(row[0]));
    }
    return JsonReply(200, JoinArray(ids));
  }

  // --- autocompletes

  static bool IsNumber(const std::string& s) {
    return !s.empty() && s.size() < 18 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  std::optional<std::string> AutocompleteJson(const std::string& id) {
    if (!IsNumber(id)) return std::nullopt;
    auto rows = db_.Rows("SELECT id, type, value FROM autocompletes WHERE id = ? AND "
                         "document_group_id = ?",
                         {std::stoll(id), group_});
    if (rows.empty()) return std::nullopt;
    return Obj().Raw("id", rows[0][0]).Text("type", rows[0][1]).Text("value", rows[0][2]).str();
  }

  Reply ListAutocompletes() {
    std::string type = base::LowerAscii(target_.params["type"]);
    std::string search = base::LowerAscii(target_.params["search"]);
    std::vector<std::string> items;
    for (const Row& row : db_.Rows("SELECT id, type, value FROM autocompletes WHERE "
                                   "document_group_id = ? ORDER BY id",
                                   {group_})) {
      if (!type.empty() && base::LowerAscii(row[1]) != type) continue;
      if (!search.empty() && base::LowerAscii(row[2]).find(search) == std::string::npos) continue;
      items.push_back(Obj().Raw("id", row[0]).Text("type", row[1]).Text("value", row[2]).str());
    }
    return JsonReply(200, JoinArray(items));
  }

  Reply GetAutocomplete(const std::string& id) {
    auto record = AutocompleteJson(id);
    return record ? JsonReply(200, *record) : Error(404, "autocomplete " + id + " not found");
  }

  Reply CreateAutocomplete() {
    json::Result body = json::Parse(body_);
    if (!IsObject(body)) return Error(400, "the body must be a JSON object with type and value");
    json::Result type = body.Get("type"), value = body.Get("value");
    if (!IsString(type) || type.String().empty() || !IsString(value) || value.String().empty()) {
      return Error(400, "type and value must be non-empty strings");
    }
    if (!db_.Scalar("SELECT id FROM autocompletes WHERE document_group_id = ? AND type = ? AND "
                    "value = ?",
                    {group_, type.String(), value.String()})
             .empty()) {
      return Error(409, "autocomplete " + type.String() + " " + value.String() + " already exists");
    }
    db_.Run("INSERT INTO autocompletes(document_group_id, type, value) VALUES(?, ?, ?)",
            {group_, type.String(), value.String()});
    return JsonReply(201, *AutocompleteJson(std::to_string(db_.LastInsertId())));
  }

  Reply PatchAutocomplete(const std::string& id) {
    if (!AutocompleteJson(id)) return Error(404, "autocomplete " + id + " not found");
    json::Result body = json::Parse(body_);
    json::Result value = body.Get("value"), type = body.Get("type");
    if (!IsObject(body) || !IsString(value)) return Error(400, "value must be a string");
    if (type.Exists() && (!IsString(type) || type.String().empty())) {
      return Error(400, "type must be a non-empty string");
    }
    db_.Run("UPDATE autocompletes SET value = ? WHERE id = ?", {value.String(), std::stoll(id)});
    if (type.Exists()) db_.Run("UPDATE autocompletes SET type = ? WHERE id = ?", {type.String(), std::stoll(id)});
    return JsonReply(200, *AutocompleteJson(id));
  }

  Reply DeleteAutocomplete(const std::string& id) {
    if (!AutocompleteJson(id)) return Error(404, "autocomplete " + id + " not found");
    db_.Run("DELETE FROM autocompletes WHERE id = ?", {std::stoll(id)});
    return JsonReply(200, Obj().Raw("id", id).Bool("deleted", true).str());
  }

  // --- land validations

  std::optional<std::string> LandValidationJson(const std::string& id) {
    if (!IsNumber(id)) return std::nullopt;
    auto rows = db_.Rows("SELECT v.id, t.id, t.name, v.json FROM land_validations v JOIN "
                         "land_validation_types t ON t.id = v.type_id WHERE v.id = ? AND "
                         "v.document_group_id = ?",
                         {std::stoll(id), group_});
    if (rows.empty()) return std::nullopt;
    return LandValidationJson(rows[0]);
  }

  static std::string LandValidationJson(const Row& row) {
    return Obj()
        .Raw("id", row[0])
        .Raw("type.id", row[1])
        .Text("type.name", row[2])
        .Raw("json", row[3])
        .str();
  }

  // Reads a positive integer parameter, `fallback` when absent.
  static bool PositiveParam(std::map<std::string, std::string>& params, const std::string& name,
                            int64_t fallback, int64_t* out) {
    auto it = params.find(name);
    if (it == params.end()) {
      *out = fallback;
      return true;
    }
    if (!IsNumber(it->second) || std::stoll(it->second) < 1) return false;
    *out = std::stoll(it->second);
    return true;
  }

  Reply ListLandValidations() {
    int64_t size = 0, page = 0;
    if (!PositiveParam(target_.params, "size", 25, &size)) return Error(400, "size must be a positive integer");
    if (!PositiveParam(target_.params, "page", 1, &page)) return Error(400, "page must be a positive integer");
    size = std::min<int64_t>(size, 10000);
    std::string type = base::LowerAscii(target_.params["type"]);
    std::string search = base::LowerAscii(target_.params["search"]);
    // Only the page's records are turned into JSON, so that paging through many stays cheap.
    const std::vector<Row> rows = db_.Rows("SELECT v.id, t.id, t.name, v.json FROM land_validations v JOIN "
                                           "land_validation_types t ON t.id = v.type_id WHERE "
                                           "v.document_group_id = ? ORDER BY v.id",
                                           {group_});
    std::vector<const Row*> matching;
    for (const Row& row : rows) {
      if (!type.empty() && base::LowerAscii(row[2]) != type) continue;
      if (!search.empty() &&
          base::LowerAscii(json::Get(row[3], "addition").String()).find(search) == std::string::npos) {
        continue;
      }
      matching.push_back(&row);
    }
    int64_t total = static_cast<int64_t>(matching.size());
    int64_t from = std::min(total, (page - 1) * size);
    int64_t to = std::min(total, from + size);
    std::vector<std::string> data;
    for (int64_t i = from; i < to; ++i) data.push_back(LandValidationJson(*matching[i]));
    return JsonReply(200, Obj()
                              .Int("total", total)
                              .Int("page", page)
                              .Int("size", size)
                              .Raw("data", JoinArray(data))
                              .str());
  }

  Reply GetLandValidation(const std::string& id) {
    auto record = LandValidationJson(id);
    return record ? JsonReply(200, *record) : Error(404, "land validation " + id + " not found");
  }

  // The type id for a body's `type` (a name, or an object with `name`), created when new; 0
  // when the body gives no usable type.
  int64_t TypeId(const json::Result& type) {
    std::string name = IsObject(type) ? type.Get("name").String() : IsString(type) ? type.String() : "";
    if (name.empty()) return 0;
    db_.Run("INSERT OR IGNORE INTO land_validation_types(name) VALUES(?)", {name});
    return std::stoll(db_.Scalar("SELECT id FROM land_validation_types WHERE name = ?", {name}));
  }

  Reply CreateLandValidation() {
    json::Result body = json::Parse(body_);
    if (!IsObject(body)) return Error(400, "the body must be a JSON object with type and json");
    int64_t type = TypeId(body.Get("type"));
    if (type == 0) return Error(400, "type must be a name or an object with a name");
    json::Result data = body.Get("json");
    if (!IsObject(data) || json::Get(data.Raw(), "addition").String().empty()) {
      return Error(400, "json must be an object with an addition");
    }
    db_.Run("INSERT INTO land_validations(document_group_id, type_id, json) VALUES(?, ?, ?)",
            {group_, type, json::Reencode(data.Raw())});
    return JsonReply(201, *LandValidationJson(std::to_string(db_.LastInsertId())));
  }

  Reply PatchLandValidation(const std::string& id) {
    if (!LandValidationJson(id)) return Error(404, "land validation " + id + " not found");
    json::Result body = json::Parse(body_);
    if (!IsObject(body)) return Error(400, "the body must be a JSON object");
    json::Result type = body.Get("type"), data = body.Get("json");
    if (!type.Exists() && !data.Exists()) return Error(400, "nothing to change: give type or json");
    if (type.Exists()) {
      int64_t type_id = TypeId(type);
      if (type_id == 0) return Error(400, "type must be a name or an object with a name");
      db_.Run("UPDATE land_validations SET type_id = ? WHERE id = ?", {type_id, std::stoll(id)});
    }
    if (data.Exists()) {
      if (!IsObject(data) || json::Get(data.Raw(), "addition").String().empty()) {
        return Error(400, "json must be an object with an addition");
      }
      db_.Run("UPDATE land_validations SET json = ? WHERE id = ?",
              {json::Reencode(data.Raw()), std::stoll(id)});
    }
    return JsonReply(200, *LandValidationJson(id));
  }

  Reply DeleteLandValidation(const std::string& id) {
    if (!LandValidationJson(id)) return Error(404, "land validation " + id + " not found");
    db_.Run("DELETE FROM land_validations WHERE id = ?", {std::stoll(id)});
    return JsonReply(200, Obj().Raw("id", id).Bool("deleted", true).str());
  }

  Db& db_;
  std::string method_;
  Target target_;
  const std::string& body_;
  std::optional<std::string> file_text_;
  std::string group_;
  std::vector<std::string> rest_;
};

bool Authorized(Db& db, const std::string& authorization) {
  constexpr std::string_view kBearer = "Bearer ";
  if (authorization.rfind(kBearer, 0) != 0) return false;
  std::string token = authorization.substr(kBearer.size());
  return !token.empty() && !db.Scalar("SELECT token FROM tokens WHERE token = ?", {token}).empty();
}

// Runs fn in one transaction: committed when its answer is a success, rolled back otherwise.
Reply InTransaction(Db& db, const std::function<Reply()>& fn) {
  try {
    db.Exec("BEGIN IMMEDIATE");
  } catch (const DbError& e) {
    return Error(500, e.what());
  }
  try {
    Reply reply = fn();
    db.Exec(reply.status < 400 ? "COMMIT" : "ROLLBACK");
    return reply;
  } catch (const std::exception& e) {
    try {
      db.Exec("ROLLBACK");
    } catch (const DbError&) {
    }
    return Error(500, e.what());
  }
}

}  // namespace

std::unique_ptr<Service> Service::Open(const std::string& db_path, std::string* error) {
  auto db = Db::Open(db_path, error);
  if (!db) return nullptr;
  try {
    CreateAndSeed(*db);
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
  return std::unique_ptr<Service>(new Service(std::move(db)));
}

Reply Service::Handle(const Request& request) {
  Target target = ParseTarget(request.target);
  const auto& s = target.segments;
  if (s == std::vector<std::string>{"dist", "tvane", "VERSION"}) {
    if (request.method != "GET") return Error(405, request.method + " is not allowed here");
    return Reply{200, "text/plain; charset=utf-8", release_version_ + "\n"};
  }
  if (s == std::vector<std::string>{"v1", "login"}) {
    if (request.method != "POST") return Error(405, request.method + " is not allowed here");
    std::lock_guard<std::mutex> lock(mutex_);
    Handler handler(*db_, request.method, target, request.body, std::nullopt);
    return InTransaction(*db_, [&] { return handler.Login(); });
  }
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Authorized(*db_, request.authorization)) {
      return Error(401, "a valid bearer token is required: log in first");
    }
  } catch (const DbError& e) {
    return Error(500, e.what());
  }
  if (s.empty() || (s[0] != "indexing" && s[0] != "api")) {
    return Error(404, "no such resource: " + request.method + " " + request.target);
  }
  // A batch file named by URL is fetched before the database is locked, since the URL may
  // point back at this service.
  std::optional<std::string> file_text;
  bool batch_write = s[0] == "indexing" && s.size() >= 4 && s[3] == "batches" &&
                     ((request.method == "POST" && s.size() == 4) ||
                      (request.method == "PATCH" && s.size() == 5));
  json::Result url = batch_write ? json::Get(request.body, "fileUrl") : json::Result();
  if (url.Exists()) {
    std::string text, error;
    if (!FetchFileUrl(url.String(), &text, &error)) return Error(400, error);
    file_text = std::move(text);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Handler handler(*db_, request.method, target, request.body, std::move(file_text));
  return InTransaction(*db_, [&] { return handler.Route(); });
}

}  // namespace sandbox
