/*
 * Runs two httplib servers on loopback, one plain and one TLS, that share one kind of handler. A
 * request is turned into a RecordedRequest and handed to Record, and the Answer that comes back
 * decides whether the connection is dropped, held open or answered through WriteAnswer. Handlers
 * run on httplib's threads, so a held one sleeps on stop_ until the destructor sets stopping_
 * under stop_mutex_. That has to happen before the servers are stopped and joined, because
 * listening does not end while a handler is still waiting.
 */
#include "support/fake_service.h"

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <zlib.h>

#include <filesystem>
#include <set>

#include "support/test_ca.h"

namespace testsupport {
namespace {

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  // Other families, such as Unix sockets, have no port; -1 matches no real one.
  return -1;
}

// Shuts down the accepted connection between the two ports, so that the client gets no answer.
// httplib does not hand its sockets to handlers, hence the search through the open descriptors.
void DropConnection(int local_port, int remote_port) {
  // With the error code given, a directory that cannot be opened yields an empty loop instead of
  // an exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_size = sizeof local;
    socklen_t peer_size = sizeof peer;
    // Plain files, pipes and listening sockets fail one of the two calls and are passed over.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
      continue;
    }
    // Both ports must match in this order: a client in the same process holds the same pair
    // reversed, and its socket is left alone. The descriptor is shut down but not closed, since
    // httplib still owns it and closes it later.
    if (PortOf(local) == local_port && PortOf(peer) == remote_port) shutdown(fd, SHUT_RDWR);
  }
}

}  // namespace

std::string Compressed(const std::string& data, std::string_view coding) {
  z_stream z{};
  // MAX_WBITS is 15; adding 16 makes zlib write a gzip wrapper, while 15 alone gives a zlib one.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, coding == "gzip" ? 16 + MAX_WBITS : MAX_WBITS, 9,
               Z_DEFAULT_STRATEGY);
  // deflateBound is an upper limit for the compressed size, so a single deflate call with Z_FINISH
  // has room for everything; the string is then cut to the bytes really written.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

FakeService::FakeService()
    : ca_(std::make_unique<TestCa>()),
      http_(std::make_unique<httplib::Server>()) {
  // A dropped connection must not end the test process when httplib or OpenSSL writes to it.
  signal(SIGPIPE, SIG_IGN);
  if (ca_->ok()) {
    https_ = std::make_unique<httplib::SSLServer>(ca_->server_certificate(), ca_->server_key());
  }
  // Each start has a result of its own, so the plain server is started even when the TLS one
  // cannot be; ok_ needs both.
  const bool http_up = Start(*http_, http_thread_, http_port_, false);
  const bool https_up =
      https_ && https_->is_valid() && Start(*https_, https_thread_, https_port_, true);
  ok_ = http_up && https_up;
}

FakeService::~FakeService() {
  {
    // The flag changes under the mutex so that a handler between testing it and falling asleep
    // cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(stop_mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  for (auto* server : {http_.get(), https_.get()}) {
    if (server != nullptr) server->stop();
  }
  // A server that could not bind never got a thread, hence the test.
  if (http_thread_.joinable()) http_thread_.join();
  if (https_thread_.joinable()) https_thread_.join();
}

// Binds before the thread starts, so the port is known to the caller as soon as this returns. The
// thread keeps a reference to the server, which holds because the destructor joins it before the
// members go.
bool FakeService::Start(httplib::Server& server, std::thread& thread, int& port, bool https) {
  auto handler = [this, https](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest request = RecordedRequest::Of(req.method, req.target);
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
    if (answer.stall == Answer::Stall::kBeforeAnswer) WaitForStop();
    // An answer stalled before its start is dropped once the wait is over, so the client never
    // gets a late one.
    if (answer.drop || answer.stall == Answer::Stall::kBeforeAnswer) {
      DropConnection(req.local_port, req.remote_port);
      return;
    }
    WriteAnswer(answer, res);
  };
  // In this regex syntax a dot does not match line breaks; the class matches every character.
  const std::string any = R"([\s\S]*)";
  server.Get(any, handler).Post(any, handler).Put(any, handler).Patch(any, handler);
  server.Delete(any, handler).Options(any, handler);

  port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return false;
  thread = std::thread([&server] { server.listen_after_bind(); });
  // Waits at most about a second (500 times 2 ms) for the thread to begin listening.
  for (int i = 0; i < 500 && !server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return server.is_running();
}

void FakeService::WriteAnswer(const Answer& answer, httplib::Response& res) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  if (!answer.content_type.empty()) res.set_header("Content-Type", answer.content_type);
  std::string wire = answer.body;
  if (answer.gzip || answer.deflate) {
    res.set_header("Content-Encoding", answer.gzip ? "gzip" : "deflate");
    wire = Compressed(answer.body, answer.gzip ? "gzip" : "deflate");
  }
  // Only a whole body of known length can be handed over at once; cuts, stalls, endless bodies and
  // other framings need control over each write.
  if (answer.framing == Answer::Framing::kLength && !answer.cut_after && !answer.endless &&
      answer.stall == Answer::Stall::kNone) {
    res.body = std::move(wire);
    return;
  }
  // The body goes out through a provider that httplib calls with the offset reached so far.
  auto body = std::make_shared<const std::string>(std::move(wire));
  // The cut counts bytes as sent, after compression. With 25 bytes and a cut after 10, end is 10:
  // the first call writes 10 bytes and the next, at offset 10, fails, leaving 15 missing. A cut
  // after 40 is lowered to 25.
  const size_t end = std::min(answer.cut_after.value_or(body->size()), body->size());
  // httplib calls this after WriteAnswer has returned, so it holds the answer by value and shares
  // ownership of the body.
  auto provide = [this, body, end, answer](size_t offset, httplib::DataSink& sink) {
    // The same body is sent again and again until the service stops or a write fails.
    if (answer.endless) return !Stopping() && sink.write(body->data(), body->size());
    if (offset < end) return sink.write(body->data() + offset, end - offset);
    if (answer.stall == Answer::Stall::kMidAnswer) {
      WaitForStop();
      return false;
    }
    // Ends the body without its end, or, when closing marks the end, by closing.
    if (end < body->size() || answer.framing == Answer::Framing::kClose) return false;
    sink.done();
    return true;
  };
  const std::string& type = answer.content_type;
  // An endless body has no length to announce, so it goes out in chunks whatever framing was asked
  // for.
  if (answer.endless || answer.framing == Answer::Framing::kChunked) {
    res.set_chunked_content_provider(type, provide);
  } else if (answer.framing == Answer::Framing::kClose) {
    res.set_content_provider(type, provide);
  } else {
    // The full size is announced even when the body will be cut, which is how the client can tell
    // that bytes are missing.
    res.set_content_provider(body->size(), type,
                             [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
  }
}

bool FakeService::Stopping() {
  std::lock_guard<std::mutex> lock(stop_mutex_);
  return stopping_;
}

void FakeService::WaitForStop() {
  std::unique_lock<std::mutex> lock(stop_mutex_);
  // The condition is tested first, so a call made after the stop returns at once.
  stop_.wait(lock, [this] { return stopping_; });
}

std::string FakeService::HttpBase() const {
  return "http://127.0.0.1:" + std::to_string(http_port_);
}

std::string FakeService::HttpsBase() const {
  return "https://127.0.0.1:" + std::to_string(https_port_);
}

std::string FakeService::CaFile() const { return ca_->ca_file().string(); }

}  // namespace testsupport
