// What every Terravane service operation shares: where the services are, the
// standard request, and the id reply rule.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "net/request.h"

namespace tvapi {

// The service addresses of this run.
struct Endpoints {
  std::string indexing;  // the indexing API base, ends in "/indexing"
  std::string portal;    // the portal API base, ends in "/api"
  std::string login;     // the login endpoint
  std::string release;   // the release version file
};
void SetEndpoints(Endpoints endpoints);
const Endpoints& GetEndpoints();

// One call in the standard shape: User-Agent, JSON Content-Type and the bearer
// token, path parameters substituted, an optional body.
struct Call {
  std::string method = "GET";
  std::string base;
  std::string base_name;  // the configuration key of the base, for messages
  std::string path;
  std::string token;
  net::Params params;
  std::optional<std::string> body;
  net::Params query;
};

// The request a call stands for.
net::Request ToRequest(const Call& call);
// Sends the call; the response as received (an empty body when none arrived). A transport
// failure is reported on `errors`, standard error when null.
net::Response Send(const Call& call, std::ostream* errors = nullptr);
// Sends the call and returns the response body as indented JSON text ("" when none arrived).
std::string SendIndented(const Call& call);

// The result rule of the operations that create or change a batch: the text of
// the reply's top-level "id" when it exists, otherwise the whole reply indented.
std::string IdReply(std::string_view body);

// The same calls on the indexing API base, with the document group as the first path parameter.
Call IndexingCall(std::string method, std::string path, std::string_view token, std::string_view document_group_id,
                  net::Params more_params = {});
// The same on the portal API base.
Call PortalCall(std::string method, std::string path, std::string_view token, std::string_view document_group_id,
                net::Params more_params = {});

}  // namespace tvapi
