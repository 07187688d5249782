// What the fake services of the tests share: a request as received, a scripted answer, and the
// script that finds the answer to a request and keeps every request.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// One request as the fake service received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // the raw request target: path and query, escapes as sent
  std::string path;    // the target up to "?"
  std::string query;   // the target after "?", empty when there is none
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, grouped by name
  std::string body;
  bool https = false;
  int remote_port = -1;  // the client's port: equal ports show a connection kept for reuse
  bool reused = false;   // an earlier request came on the same connection

  // A request of that method and target, its path and query split from the target.
  static RecordedRequest Of(std::string method, std::string target);
  bool HasHeader(std::string_view name) const;
  // The first value of a header, compared case-insensitively; empty when absent.
  std::string Header(std::string_view name) const;
  size_t HeaderCount(std::string_view name) const;
};

// What the fake service answers to a request. The members from `gzip` on shape the answer on
// the wire; an in-memory service gives the decoded body and reads only `drop` and `cut_after`.
struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";  // no Content-Type header when empty
  std::vector<std::pair<std::string, std::string>> headers;
  bool gzip = false;     // send the body gzip-compressed, with Content-Encoding: gzip
  bool deflate = false;  // send the body zlib-compressed, with Content-Encoding: deflate
  bool drop = false;     // close the connection without answering at all

  // How the end of the body shows on the wire: its length in Content-Length, the last chunk, or
  // the closing of the connection.
  enum class Framing { kLength, kChunked, kClose };
  Framing framing = Framing::kLength;
  // Sends only this many bytes of the body as it goes on the wire (compressed, when it is), then
  // closes the connection without the end that the framing promises.
  std::optional<size_t> cut_after;
  // Goes silent until the service stops: instead of answering, or in the middle of the answer,
  // after the headers and the part of the body that cut_after lets through.
  enum class Stall { kNone, kBeforeAnswer, kMidAnswer };
  Stall stall = Stall::kNone;
  // Sends the body again and again in chunks, until the client goes or the service stops.
  bool endless = false;

  static Answer Json(std::string body, int status = 200);
  static Answer Text(std::string body, std::string content_type = "text/plain", int status = 200);
  static Answer Redirect(int status, std::string location);
  static Answer Drop();
};

// The answers a fake service gives, by method and target, and the requests it received; safe to
// use from the service's threads and the test's at once.
class Script {
 public:
  using Responder = std::function<Answer(const RecordedRequest&)>;

  // Scripts the answer to a method and a target. A target with "?" matches the raw target
  // exactly; one without matches the raw path whatever the query. Exact targets win.
  void On(const std::string& method, const std::string& target, Answer answer);
  void On(const std::string& method, const std::string& target, Responder responder);
  // The answer when no script matches; by default 404 with a small JSON error body.
  void SetDefault(Answer answer);

  std::vector<RecordedRequest> Requests() const;
  // The requests so far whose raw path equals `path`.
  std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
  void ClearRequests();

 protected:
  // Keeps the request and finds its answer.
  Answer Record(RecordedRequest request);

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Responder> routes_;
  Answer default_answer_ = Answer::Json(R"({"error":"not scripted"})", 404);
  std::vector<RecordedRequest> requests_;
};

}  // namespace testsupport
