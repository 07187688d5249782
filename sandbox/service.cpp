/*
 * Answers a request by decoding its target, finding a route for it and running that route's
 * handler against the database. Routes outside the document groups need no token; the others pass
 * a token check, an area check, an optional download of a batch file and a group lookup before
 * their handler runs. The mutex is held for the token check and again for the transaction but
 * released in between, so a slow download does not hold up other requests. The status of a
 * handler's reply decides whether its writes are kept.
 */
#include "service.h"

#include <httplib.h>

#include <functional>
#include <map>
#include <optional>

#include "base/file_io.h"
#include "base/text.h"
#include "json/json.h"
#include "resource.h"
#include "seed.h"

namespace sandbox {
namespace {

// A request target split into decoded path segments and query parameters.
struct Target {
  std::vector<std::string> segments;
  std::map<std::string, std::string> params;
};

// Cannot fail: an escape that ReadHex turns down is copied through as sent. A '+' stands for a
// space only in query text, so a path segment keeps it.
std::string Decode(std::string_view s, bool plus_is_space) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    size_t digits = i + 1;
    uint32_t byte = 0;
    if (s[i] == '%' && base::ReadHex(s, &digits, 2, &byte)) {
      out += static_cast<char>(byte);
      // The loop's own ++i steps past the '%', so two more skip both hex digits.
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
    // Cutting at slashes comes before decoding; the other way round, an escaped %2F would split an
    // id in two.
    t.segments.push_back(Decode(path.substr(0, slash), false));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
    // A slash was just removed with nothing after it, so an empty segment is still owed: "/a//"
    // gives {"a", ""}.
    if (path.empty()) t.segments.emplace_back();
  }
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    if (!pair.empty()) {
      // A repeated name keeps its last value, and a name without '=' gets an empty one.
      t.params[Decode(pair.substr(0, eq), true)] =
          eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1), true);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return t;
}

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
  // A bracketed IPv6 host has colons of its own, so it ends at the bracket: "[::1]:80" gives
  // "[::1]".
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

// The segments of a route's path.
std::vector<std::string_view> Segments(std::string_view path) {
  // The views point into the given path, which must outlive them. The path must not be empty,
  // since its first character is removed unchecked.
  std::vector<std::string_view> out;
  path.remove_prefix(1);
  while (!path.empty()) {
    const size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Whether the route's path matches the segments; fills *call with what its placeholders stand for.
bool Matches(const Route& route, const std::vector<std::string>& segments, Call* call) {
  const std::vector<std::string_view> pattern = Segments(route.path);
  if (pattern.size() != segments.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (!pattern[i].starts_with(':') && pattern[i] != segments[i]) return false;
  }
  // FindRoute goes on after a match with the wrong method, so ids from that earlier match have to
  // go. Nothing in *call changes until the whole pattern has matched. An empty segment also
  // satisfies a placeholder, leaving the handler to reject the empty id.
  call->ids.clear();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == ":group") {
      call->group = segments[i];
    } else if (pattern[i].starts_with(':')) {
      call->ids.push_back(segments[i]);
    }
  }
  return true;
}

// The route for the request, or the answer when there is none: a path that no route has is not
// found; a path that some route has, with another method, is not allowed there.
struct Found {
  // Points into the table that Routes() gives, which must outlive the request. Exactly one of
  // route and refusal is set when FindRoute returns.
  const Route* route = nullptr;
  const Route* path_route = nullptr;  // a route with the request's path, whatever its method
  std::optional<Reply> refusal;
};

Found FindRoute(const std::string& method, const std::vector<std::string>& segments, Call* call) {
  Found found;
  for (const Route& route : Routes()) {
    if (!Matches(route, segments, call)) continue;
    found.path_route = &route;
    if (route.method == method) {
      found.route = &route;
      return found;
    }
  }
  std::string path;
  // Rebuilt from decoded segments, so the message shows "xA" for a request that sent "x%41".
  for (const auto& segment : segments) path += "/" + segment;
  found.refusal = found.path_route != nullptr ? Error(405, method + " is not allowed here")
                                              : Error(404, "no such resource: " + method + " " + path);
  return found;
}

// Whether the first segment names an area of document groups ("indexing", "api").
bool IsArea(const std::string& segment) {
  for (const Route& route : Routes()) {
    if (route.access == Route::Access::kGroup && Segments(route.path)[0] == segment) return true;
  }
  return false;
}

bool Authorized(Db& db, const std::string& authorization) {
  constexpr std::string_view kBearer = "Bearer ";
  if (authorization.rfind(kBearer, 0) != 0) return false;
  std::string token = authorization.substr(kBearer.size());
  // The caller holds the mutex, as this runs a query.
  return !token.empty() && !db.Scalar("SELECT token FROM tokens WHERE token = ?", {token}).empty();
}

// Runs fn in one transaction: committed when its answer is a success, rolled back otherwise.
Reply InTransaction(Db& db, const std::function<Reply()>& fn) {
  try {
    // Has its own try because a failed BEGIN leaves no transaction to roll back.
    db.Exec("BEGIN IMMEDIATE");
  } catch (const DbError& e) {
    return Error(500, e.what());
  }
  try {
    Reply reply = fn();
    db.Exec(reply.status < 400 ? "COMMIT" : "ROLLBACK");
    return reply;
  } catch (const std::exception& e) {
    // A failure here is swallowed so that the reply carries the first error, not the rollback's.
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
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<Service>(new Service(std::move(db)));
}

Reply Service::Handle(const Request& request) {
  Target target = ParseTarget(request.target);
  const auto& s = target.segments;
  Call call{*db_, request.method, request.body, std::move(target.params), "", {}, std::nullopt, release_version_};
  Found found = FindRoute(request.method, s, &call);
  const Route* route = found.route;
  if (found.path_route != nullptr && found.path_route->access != Route::Access::kGroup) {
    if (route == nullptr) return *found.refusal;
    // Runs without the mutex or a transaction, so a kFile handler must not use the database.
    if (route->access == Route::Access::kFile) return route->handle(call);
    std::lock_guard<std::mutex> lock(mutex_);
    return InTransaction(*db_, [&] { return route->handle(call); });
  }
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Authorized(*db_, request.authorization)) {
      return Error(401, "a valid bearer token is required: log in first");
    }
  } catch (const DbError& e) {
    return Error(500, e.what());
  }
  // Comes after the token check, so a caller without a token gets 401 even for a path that does
  // not exist.
  if (s.empty() || !IsArea(s[0])) {
    return Error(404, "no such resource: " + request.method + " " + request.target);
  }
  json::Result url = route != nullptr && route->fetches_file_url ? json::Get(request.body, "fileUrl") : json::Result();
  if (url.Exists()) {
    std::string text, error;
    if (!FetchFileUrl(url.String(), &text, &error)) return Error(400, error);
    call.file_text = std::move(text);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return InTransaction(*db_, [&]() -> Reply {
    // A matched route leaves refusal unset, so this relies on kGroup routes starting with an area,
    // "document-groups" and the group id.
    if (s.size() < 3 || s[1] != "document-groups") return *found.refusal;
    const std::string& group = s[2];
    // The group is checked before the refusal is used, so an unknown group is reported even when
    // the rest of the path or the method is wrong too.
    if (db_->Scalar("SELECT id FROM document_groups WHERE id = ?", {group}).empty()) {
      return Error(404, "document group " + group + " not found");
    }
    return route != nullptr ? route->handle(call) : *found.refusal;
  });
}

}  // namespace sandbox
