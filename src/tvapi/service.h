// What every Terravane service operation shares: the standard request, the outcome of an
// operation, and the id reply rule.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/request.h"
#include "tvapi/session.h"

namespace tvapi {

// One call in the standard shape: User-Agent, JSON Content-Type and the session's bearer token,
// path parameters substituted, an optional body.
struct Call {
  std::string method = "GET";
  Address base;
  std::string path;
  net::Params params;
  net::Query query;
  std::optional<std::string> body;
  net::BodySink body_sink;  // takes the answer's body as it arrives, when set
};

// The request a call stands for in the session.
net::Request ToRequest(const Session& session, const Call& call);
// Sends the call; the response as received (an empty body when none arrived).
net::Response Send(const Session& session, const Call& call);

// What became of an operation: whether the service answered and with which status, the
// operation's result, the transport's error when an answer did not arrive, and why the
// operation did not succeed ("" when it did, that is when every answer it needed came with a
// 2xx status).
struct Outcome {
  bool answered = false;
  long status = 0;
  std::string text;              // the result of an operation that gives text
  std::vector<std::string> ids;  // the result of an operation that gives document ids
  std::string error;
  std::string problem;  // one line, e.g. "the service answered 404: Batch not found"

  bool ok() const { return problem.empty(); }
};
// The outcome of one response, with the result text made from it.
Outcome Conclude(const net::Response& response, std::string text);
// Sends the call; the outcome's text is the answer's body indented ("" when none arrived).
Outcome SendIndented(const Session& session, const Call& call);
// Sends the call with the answer's body handed to `sink` as it arrives; the outcome's text stays
// empty, and the service's words for a failure are read from the start of the answer.
Outcome SendTo(const Session& session, Call call, const net::BodySink& sink);

// The result rule of the operations that create or change a batch: the text of
// the reply's top-level "id" when it exists, otherwise the whole reply indented.
std::string IdReply(std::string_view body);

// A call on the indexing API base with the document group as the first path parameter.
Call IndexingCall(const Session& session, std::string method, std::string path, net::Params more_params = {});
// The same on the portal API base.
Call PortalCall(const Session& session, std::string method, std::string path, net::Params more_params = {});

}  // namespace tvapi
