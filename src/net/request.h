#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/url.h"

namespace net {

// The identification the HTTP client sends when a request names no User-Agent of its own.
const std::string& DefaultClientAgent();

// Takes the decoded body of a request's final answer piece by piece as it arrives (a file being
// written, say). Returns false, with the error text set, to end the transfer (the disk is full).
using BodySink = std::function<bool(std::string_view bytes, std::string& error)>;

struct Request {
  std::string method = "GET";  // GET, POST, PATCH or DELETE
  std::string base;            // e.g. https://api.terravane.com/indexing
  std::string base_name;       // what the base is called, for messages (INDEXING_API_BASE)
  std::string path;            // template after the base, may hold "{name}" and a fixed "?query"
  Params path_params;
  Query query;                      // form-encoded when sent, in its own order
  Params headers;                   // exactly the headers to send
  std::optional<std::string> body;  // never sent with GET
  bool body_holds_password = false;  // such a body goes only over HTTPS, or to a loopback address
  // When set, the body of the final answer goes here instead of into Response::body, and the
  // limit on answers held in memory does not apply. The body of a redirect that is followed
  // never reaches the sink. A sink that fails ends the request as one without response, with
  // the sink's error text. The sink may have taken part of an answer that then did not arrive
  // whole: Response::received tells whether it is complete.
  BodySink body_sink;
};

struct Response {
  bool received = false;  // the whole answer arrived; false: none, or not whole (transport error)
  // Of the last answer whose headers arrived, even when its body then did not arrive whole.
  long status = 0;
  std::string content_type;
  std::string body;   // empty unless received, and empty when the body went to the request's sink
  std::string error;  // transport error text when !received
};

// The URL of a request: base + path with placeholders substituted (one percent-encoded segment
// each), then the query parameters, with bytes that may not appear in a URL escaped.
std::string BuildUrl(const Request& r);

// The standard headers: User-Agent, Content-Type: application/json, Authorization: Bearer <token>.
Params StandardHeaders(std::string_view user_agent, std::string_view token);

// Whether a Content-Type names JSON: application/ or text/ followed by json, a subtype ending
// in +json or beginning with json-, compared case-insensitively, parameters ignored.
bool IsJsonContentType(std::string_view content_type);

}  // namespace net
