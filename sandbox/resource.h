// What the sandbox's resources share: a request as its handler sees it, the route table that
// leads requests to handlers, and the JSON answers. Each resource (batches, documents, ...)
// lists its own routes beside its handlers; Routes() gathers them into the one table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db.h"
#include "json/json.h"
#include "service.h"

namespace sandbox {

// One request as its handler sees it.
struct Call {
  Db& db;
  const std::string& method;
  const std::string& body;
  std::map<std::string, std::string> params;  // the query's parameters, decoded
  std::string group;                          // the document group the path names
  std::vector<std::string> ids;               // the path's segments under its placeholders, in order
  std::optional<std::string> file_text;       // the batch file fetched from the body's fileUrl
  const std::string& release_version;
};

using Handler = Reply (*)(Call&);

struct Route {
  enum class Access {
    kFile,   // no token, no database: a file the service serves
    kOpen,   // no token, in a transaction
    kGroup,  // a token, in a transaction, under a document group that exists
  };
  std::string_view method;
  // Segments separated by "/"; one that starts with ":" stands for any segment. A kGroup route's
  // path is "/<area>/document-groups/:group/...".
  std::string_view path;
  Handler handle;
  Access access = Access::kGroup;
  // A fileUrl in the body names a batch file, fetched before the database is locked, since the
  // URL may point back at this service.
  bool fetches_file_url = false;
};

// The routes of each resource, and all of them.
const std::vector<Route>& AccountRoutes();
const std::vector<Route>& GroupRoutes();
const std::vector<Route>& DocumentRoutes();
const std::vector<Route>& BatchRoutes();
const std::vector<Route>& SearchRoutes();
const std::vector<Route>& AutocompleteRoutes();
const std::vector<Route>& LandValidationRoutes();
const std::vector<Route>& Routes();

// The current time as the service writes it: 2024-01-31T12:00:00Z.
std::string Now();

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

// A JSON array of the items, each already JSON text.
std::string JoinArray(const std::vector<std::string>& items);

Reply JsonReply(int status, std::string body);
// An error answer: {"status":404,"error":"Not Found","message":"..."}.
Reply Error(int status, std::string_view message);

bool IsObject(const json::Result& r);
bool IsArray(const json::Result& r);
bool IsString(const json::Result& r);
// Decimal digits only, short enough to be a row id.
bool IsNumber(const std::string& s);

}  // namespace sandbox
