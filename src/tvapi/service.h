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
  net::BodySink body_sink;  // takes the answer's body as it arrives, when set
};

// The request a call stands for.
net::Request ToRequest(const Call& call);
// Sends the call; the response as received (an empty body when none arrived). A transport
// failure is reported on `errors`, standard error when null.
net::Response Send(const Call& call, std::ostream* errors = nullptr);
// Sends the call and returns the response body as indented JSON text ("" when none arrived).
std::string SendIndented(const Call& call);

// What became of an operation: whether the service answered and with which status, the
// operation's result text, and why it did not succeed ("" when it did, that is when every answer
// it needed came with a 2xx status).
struct Outcome {
  bool answered = false;
  long status = 0;
  std::string text;
  std::string problem;  // one line, e.g. "the service answered 404: Batch not found"

  bool ok() const { return problem.empty(); }
};
// The outcome of one response, with the result text made from it.
Outcome Conclude(const net::Response& response, std::string text);
// Sends the call with the answer's body handed to `sink` as it arrives; the outcome's text stays
// empty, and the service's words for a failure are read from the start of the answer.
Outcome SendTo(Call call, const net::BodySink& sink);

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
