/*
 * Joins the route lists of the resources into one table, and builds the JSON replies and makes the
 * small value checks that handlers share. Error() writes its members with Obj and answers through
 * JsonReply(), so an error carries the same content type as other JSON replies.
 */
#include "resource.h"

#include <algorithm>
#include <ctime>

namespace sandbox {

const std::vector<Route>& Routes() {
  // Filled on the first call; C++ lets one thread build a local static while others wait. The
  // table keeps the order of `resources`.
  static const std::vector<Route> kRoutes = [] {
    using Resource = const std::vector<Route>& (*)();
    const Resource resources[] = {AccountRoutes, GroupRoutes,        DocumentRoutes,      BatchRoutes,
                                  SearchRoutes,  AutocompleteRoutes, LandValidationRoutes};
    std::vector<Route> all;
    for (Resource resource : resources) all.insert(all.end(), resource().begin(), resource().end());
    return all;
  }();
  return kRoutes;
}

std::string Now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // gmtime_r fills our own tm, where gmtime would share a static one between threads.
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string JoinArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

Reply JsonReply(int status, std::string body) { return Reply{status, "application/json", std::move(body)}; }

Reply Error(int status, std::string_view message) {
  static const std::map<int, std::string_view> kReasons = {{400, "Bad Request"}, {401, "Unauthorized"},
                                                           {404, "Not Found"},   {405, "Method Not Allowed"},
                                                           {409, "Conflict"},    {500, "Internal Server Error"}};
  // A status outside the table still gets a reply, with "Error" as its reason.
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

bool IsNumber(const std::string& s) {
  // At most 17 digits, so the value fits an int64_t; empty text, a sign or a space fails.
  return !s.empty() && s.size() < 18 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace sandbox
