#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "support/exchange.h"

namespace httplib {
class Server;
struct Response;
}

namespace testsupport {

class TestCa;

// Data compressed as the Content-Encoding named "gzip" or "deflate" (zlib data) gives it.
std::string Compressed(const std::string& data, std::string_view coding);

// A real HTTP and HTTPS service on loopback that records every request and answers with
// scripted answers (see Script). The HTTPS side presents a certificate of a test CA made at start.
class FakeService : public Script {
 public:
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

 private:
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

  std::mutex stop_mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
};

}  // namespace testsupport
