#include "tvapi/service.h"

#include "json/json.h"

namespace tvapi {
namespace {

Endpoints& CurrentEndpoints() {
  static Endpoints endpoints;
  return endpoints;
}

// A call on the given API base with the document group as the first path parameter.
Call GroupCall(std::string base, std::string base_name, std::string method, std::string path, std::string_view token,
               std::string_view document_group_id, net::Params more_params) {
  Call call;
  call.method = std::move(method);
  call.base = std::move(base);
  call.base_name = std::move(base_name);
  call.path = std::move(path);
  call.token = std::string(token);
  call.params.emplace_back("documentGroupId", std::string(document_group_id));
  for (auto& p : more_params) call.params.push_back(std::move(p));
  return call;
}

}  // namespace

net::Request ToRequest(const Call& call) {
  net::Request r;
  r.method = call.method;
  r.base = call.base;
  r.base_name = call.base_name;
  r.path = call.path;
  r.path_params = call.params;
  r.query = call.query;
  r.headers = net::StandardHeaders(call.token);
  r.body = call.body;
  return r;
}

void SetEndpoints(Endpoints endpoints) { CurrentEndpoints() = std::move(endpoints); }
const Endpoints& GetEndpoints() { return CurrentEndpoints(); }

net::Response Send(const Call& call, std::ostream* errors) { return net::Send(ToRequest(call), errors); }

std::string SendIndented(const Call& call) { return json::Indent(Send(call).body); }

std::string IdReply(std::string_view body) {
  json::Result id = json::Get(body, "id");
  if (id.Exists()) return id.String();
  return json::Indent(body);
}

Call IndexingCall(std::string method, std::string path, std::string_view token, std::string_view document_group_id,
                  net::Params more_params) {
  return GroupCall(GetEndpoints().indexing, "INDEXING_API_BASE", std::move(method), std::move(path), token, document_group_id,
                   std::move(more_params));
}

Call PortalCall(std::string method, std::string path, std::string_view token, std::string_view document_group_id,
                net::Params more_params) {
  return GroupCall(GetEndpoints().portal, "PORTAL_API_BASE", std::move(method), std::move(path), token, document_group_id,
                   std::move(more_params));
}

}  // namespace tvapi
