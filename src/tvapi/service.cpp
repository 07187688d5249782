#include "tvapi/service.h"

#include "json/json.h"

namespace tvapi {
namespace {

// A call on the given API base with the session's document group as the first path parameter.
Call GroupCall(const Session& session, const Address& base, std::string method, std::string path,
               net::Params more_params) {
  Call call;
  call.method = std::move(method);
  call.base = base;
  call.path = std::move(path);
  call.params.emplace_back("documentGroupId", session.document_group_id);
  for (auto& p : more_params) call.params.push_back(std::move(p));
  return call;
}

// The service's own words about a failure, from the "message" or else the "error" member of its
// answer, made safe to show on one line of a terminal: no control characters, at most 200 bytes.
std::string ServiceMessage(std::string_view body) {
  std::string message = json::Get(body, "message").String();
  if (message.empty()) message = json::Get(body, "error").String();
  for (char& c : message) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  if (message.size() > 200) {
    size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xc0) == 0x80) --cut;
    message.resize(cut);
    message += "...";
  }
  return message;
}

}  // namespace

Outcome Conclude(const net::Response& response, std::string text) {
  Outcome outcome{.answered = response.received, .status = response.status, .text = std::move(text)};
  if (!response.received) {
    outcome.error = response.error;
    outcome.problem = "no response from the service";
    if (!response.error.empty()) outcome.problem += ": " + response.error;
  } else if (response.status < 200 || response.status > 299) {
    outcome.problem = "the service answered " + std::to_string(response.status);
    if (std::string message = ServiceMessage(response.body); !message.empty()) outcome.problem += ": " + message;
  }
  return outcome;
}

Outcome SendTo(const Session& session, Call call, const net::BodySink& sink) {
  // Enough of the answer for an error document's message; a file's worth stays out of memory.
  constexpr size_t kHead = 65536;
  std::string head;
  call.body_sink = [&head, &sink](std::string_view bytes, std::string& error) {
    if (head.size() < kHead) head.append(bytes.substr(0, kHead - head.size()));
    return sink(bytes, error);
  };
  net::Response response = Send(session, call);
  response.body = std::move(head);
  return Conclude(response, "");
}

net::Request ToRequest(const Session& session, const Call& call) {
  net::Request r;
  r.method = call.method;
  r.base = call.base.url;
  r.base_name = call.base.key;
  r.path = call.path;
  r.path_params = call.params;
  r.query = call.query;
  r.headers = net::StandardHeaders(session.user_agent, session.token);
  r.body = call.body;
  r.body_sink = call.body_sink;
  return r;
}

net::Response Send(const Session& session, const Call& call) { return session.Send(ToRequest(session, call)); }

Outcome SendIndented(const Session& session, const Call& call) {
  const net::Response response = Send(session, call);
  return Conclude(response, json::Indent(response.body));
}

std::string IdReply(std::string_view body) {
  json::Result id = json::Get(body, "id");
  if (id.Exists()) return id.String();
  return json::Indent(body);
}

Call IndexingCall(const Session& session, std::string method, std::string path, net::Params more_params) {
  return GroupCall(session, session.indexing, std::move(method), std::move(path), std::move(more_params));
}

Call PortalCall(const Session& session, std::string method, std::string path, net::Params more_params) {
  return GroupCall(session, session.portal, std::move(method), std::move(path), std::move(more_params));
}

}  // namespace tvapi
