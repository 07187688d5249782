/*
 * Plays a scripted answer to a request without a socket. Send splits the built URL, records what a
 * server would have received, takes the Answer from Record and passes its body to the request's
 * sink or into the response. Failures all leave through one lambda, which empties the body and
 * writes the report line.
 */
#include "support/memory_transport.h"

#include <algorithm>
#include <ostream>

namespace testsupport {
namespace {

// The address split as a request line and a Host header would carry it.
struct Target {
  bool https = false;
  std::string host_and_port;  // with the scheme's port when the address names none
  std::string target;         // the path and query
};

Target Split(const std::string& url) {
  Target t;
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) {
    t.target = url;
    return t;
  }
  t.https = url.compare(0, scheme_end, "https") == 0;
  const size_t host_start = scheme_end + 3;
  // Without a path or query the search gives npos; the limit keeps the substr below from throwing.
  const size_t path_start = std::min(url.find_first_of("/?", host_start), url.size());
  t.host_and_port = url.substr(host_start, path_start - host_start);
  if (t.host_and_port.find(':') == std::string::npos) t.host_and_port += t.https ? ":443" : ":80";
  t.target = url.substr(path_start);
  if (t.target.empty() || t.target.front() != '/') t.target.insert(0, "/");
  return t;
}

}  // namespace

net::Response MemoryTransport::Send(const net::Request& request, std::ostream& report) {
  const Target where = Split(net::BuildUrl(request));
  RecordedRequest received = RecordedRequest::Of(request.method, where.target);
  received.headers = request.headers;
  if (request.method != "GET") received.body = request.body.value_or("");
  received.https = where.https;
  const Answer answer = Record(std::move(received));

  net::Response response;
  const auto no_response = [&](std::string error) {
    response.received = false;
    response.body.clear();
    response.error = std::move(error);
    report << net::NoResponseLine(where.host_and_port, response.error) << std::endl;
    return response;
  };
  if (answer.drop) return no_response("the connection closed without an answer");
  response.status = answer.status;
  response.content_type = answer.content_type;
  const size_t arrives = std::min(answer.cut_after.value_or(answer.body.size()), answer.body.size());
  if (request.body_sink) {
    std::string error;
    // An uncut body of 20000 bytes arrives as 16384 and then 3616. A sink that returns false ends
    // the transfer, and its error text becomes the response's.
    for (size_t at = 0; at < arrives; at += kPiece) {
      const std::string_view piece = std::string_view(answer.body).substr(at, std::min(kPiece, arrives - at));
      if (!request.body_sink(piece, error)) return no_response(error);
    }
  } else {
    response.body = answer.body.substr(0, arrives);
  }
  // Checked after delivery, so a sink has already seen the partial body when the failure is
  // returned.
  if (arrives < answer.body.size()) {
    return no_response("the answer stopped after " + std::to_string(arrives) + " of its " +
                       std::to_string(answer.body.size()) + " bytes");
  }
  response.received = true;
  return response;
}

}  // namespace testsupport
