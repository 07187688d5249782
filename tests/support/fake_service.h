#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Response;
}

namespace testsupport {

class TestCa;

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

  bool HasHeader(std::string_view name) const;
  // The first value of a header, compared case-insensitively; empty when absent.
  std::string Header(std::string_view name) const;
  size_t HeaderCount(std::string_view name) const;
};

// Data compressed as the Content-Encoding named "gzip" or "deflate" (zlib data) gives it.
std::string Compressed(const std::string& data, std::string_view coding);

// What the fake service answers to a request.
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

// A real HTTP and HTTPS service on loopback that records every request and answers with
// scripted answers. The HTTPS side presents a certificate of a test CA made at start.
class FakeService {
 public:
  using Responder = std::function<Answer(const RecordedRequest&)>;

  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // Whether both servers are listening and the CA file exists.
  bool ok() const { return ok_; }
  // "http://127.0.0.1:<port>" and "https://127.0.0.1:<port>", without a trailing slash.
  std::string HttpBase() const;
  std::string HttpsBase() const;
  int HttpPort() const { return http_port_; }
  int HttpsPort() const { return https_port_; }
  // The PEM file of the CA that signed the HTTPS certificate.
  std::string CaFile() const;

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

 private:
  // Keeps the request and finds its answer.
  Answer Record(RecordedRequest request);
  void WriteAnswer(const Answer& answer, httplib::Response& res);
  // Returns when the service is being stopped.
  void WaitForStop();
  bool Stopping();
  bool Start(httplib::Server& server, std::thread& thread, int& port, bool https);

  bool ok_ = false;
  std::unique_ptr<TestCa> ca_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<httplib::Server> https_;
  std::thread http_thread_;
  std::thread https_thread_;
  int http_port_ = -1;
  int https_port_ = -1;

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Responder> routes_;
  Answer default_answer_;
  std::vector<RecordedRequest> requests_;

  std::mutex stop_mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
};

}  // namespace testsupport
