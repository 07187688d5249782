#include "support/fake_service.h"

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <filesystem>
#include <set>

#include "support/test_ca.h"

namespace testsupport {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

// Shuts down the accepted connection between the two ports, so that the client gets no answer.
// httplib does not hand its sockets to handlers, hence the search through the open descriptors.
void DropConnection(int local_port, int remote_port) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_size = sizeof local;
    socklen_t peer_size = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
      continue;
    }
    if (PortOf(local) == local_port && PortOf(peer) == remote_port) shutdown(fd, SHUT_RDWR);
  }
}

std::string Gzip(const std::string& data) {
  std::string out;
  httplib::detail::gzip_compressor compressor;
  compressor.compress(data.data(), data.size(), true, [&](const char* chunk, size_t size) {
    out.append(chunk, size);
    return true;
  });
  return out;
}

void WriteAnswer(const Answer& answer, httplib::Response& res) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  if (!answer.content_type.empty()) res.set_header("Content-Type", answer.content_type);
  if (answer.gzip) {
    res.set_header("Content-Encoding", "gzip");
    res.body = Gzip(answer.body);
  } else {
    res.body = answer.body;
  }
}

}  // namespace

bool RecordedRequest::HasHeader(std::string_view name) const { return HeaderCount(name) > 0; }

std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return "";
}

size_t RecordedRequest::HeaderCount(std::string_view name) const {
  size_t count = 0;
  for (const auto& header : headers) count += EqualsIgnoreCase(header.first, name) ? 1 : 0;
  return count;
}

Answer Answer::Json(std::string body, int status) {
  Answer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

Answer Answer::Text(std::string body, std::string content_type, int status) {
  Answer answer = Json(std::move(body), status);
  answer.content_type = std::move(content_type);
  return answer;
}

Answer Answer::Redirect(int status, std::string location) {
  Answer answer = Text("", "", status);
  answer.headers.emplace_back("Location", std::move(location));
  return answer;
}

Answer Answer::Drop() {
  Answer answer;
  answer.drop = true;
  return answer;
}

FakeService::FakeService()
    : ca_(std::make_unique<TestCa>()),
      http_(std::make_unique<httplib::Server>()),
      default_answer_(Answer::Json(R"({"error":"not scripted"})", 404)) {
  // A dropped connection must not end the test process when httplib or OpenSSL writes to it.
  signal(SIGPIPE, SIG_IGN);
  if (ca_->ok()) {
    https_ = std::make_unique<httplib::SSLServer>(ca_->server_certificate(), ca_->server_key());
  }
  const bool http_up = Start(*http_, http_thread_, http_port_, false);
  const bool https_up =
      https_ && https_->is_valid() && Start(*https_, https_thread_, https_port_, true);
  ok_ = http_up && https_up;
}

FakeService::~FakeService() {
  for (auto* server : {http_.get(), https_.get()}) {
    if (server != nullptr) server->stop();
  }
  if (http_thread_.joinable()) http_thread_.join();
  if (https_thread_.joinable()) https_thread_.join();
}

bool FakeService::Start(httplib::Server& server, std::thread& thread, int& port, bool https) {
  auto handler = [this, https](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest request;
    request.method = req.method;
    request.target = req.target;
    const size_t mark = req.target.find('?');
    request.path = req.target.substr(0, mark);
    request.query = mark == std::string::npos ? "" : req.target.substr(mark + 1);
    // httplib adds the connection's addresses to the headers; they were not received.
    for (const auto& header : req.headers) {
      static const std::set<std::string> kAdded = {"LOCAL_ADDR", "LOCAL_PORT", "REMOTE_ADDR",
                                                   "REMOTE_PORT"};
      if (kAdded.count(header.first) == 0) request.headers.push_back(header);
    }
    request.body = req.body;
    request.https = https;
    request.remote_port = req.remote_port;
    // httplib would otherwise compress answers on its own whenever the client accepts gzip.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    const Answer answer = Record(std::move(request));
    if (answer.drop) {
      DropConnection(req.local_port, req.remote_port);
      return;
    }
    WriteAnswer(answer, res);
  };
  const std::string any = R"([\s\S]*)";
  server.Get(any, handler).Post(any, handler).Put(any, handler).Patch(any, handler);
  server.Delete(any, handler).Options(any, handler);

  port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return false;
  thread = std::thread([&server] { server.listen_after_bind(); });
  for (int i = 0; i < 500 && !server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return server.is_running();
}

std::string FakeService::HttpBase() const {
  return "http://127.0.0.1:" + std::to_string(http_port_);
}

std::string FakeService::HttpsBase() const {
  return "https://127.0.0.1:" + std::to_string(https_port_);
}

std::string FakeService::CaFile() const { return ca_->ca_file().string(); }

void FakeService::On(const std::string& method, const std::string& target, Answer answer) {
  On(method, target, [answer](const RecordedRequest&) { return answer; });
}

void FakeService::On(const std::string& method, const std::string& target, Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[{method, target}] = std::move(responder);
}

void FakeService::SetDefault(Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_answer_ = std::move(answer);
}

Answer FakeService::Record(RecordedRequest request) {
  Responder responder;
  Answer answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto route = routes_.find({request.method, request.target});
    if (route == routes_.end()) route = routes_.find({request.method, request.path});
    if (route != routes_.end()) {
      responder = route->second;
    } else {
      answer = default_answer_;
    }
    requests_.push_back(request);
  }
  return responder ? responder(request) : answer;
}

std::vector<RecordedRequest> FakeService::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakeService::RequestsTo(const std::string& path) const {
  std::vector<RecordedRequest> found;
  for (RecordedRequest& request : Requests()) {
    if (request.path == path) found.push_back(std::move(request));
  }
  return found;
}

void FakeService::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

}  // namespace testsupport
