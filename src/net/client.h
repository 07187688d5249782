#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "net/request.h"

namespace net {

// TVANE_STALL_SECONDS, a positive whole number of seconds; 300 when unset or not such a number.
std::chrono::seconds StallLimitFromEnvironment();
// TVANE_MAX_ANSWER_MB, a positive whole number of MiB, in bytes; 2048 MiB when unset or not such
// a number.
uint64_t MaxAnswerBytesFromEnvironment();

// Settings of the HTTP client; the defaults are the ones every request of the program uses.
struct ClientSettings {
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds tls_handshake_timeout{10000};
  std::chrono::seconds keep_alive{30};
  int max_redirects = 10;
  // A pooled connection idle for longer is not used again: the longer it idled, the likelier the
  // server closes it just as a request goes out, and a request is never sent twice.
  std::chrono::seconds max_idle{2};
  // Nothing arriving (nor leaving) for this long ends a request as one without response.
  std::chrono::seconds stall_limit = StallLimitFromEnvironment();
  // The most bytes of a decoded answer held in memory; beyond, the request ends as one without
  // response. Answers that go to a sink are not limited.
  uint64_t max_answer_bytes = MaxAnswerBytesFromEnvironment();
  // Where a request that got no response, or a refused redirect, is reported.
  std::ostream* errors = nullptr;  // standard error when null
};

// An HTTP client. Each request goes out on a fresh libcurl handle (so nothing of one call's
// options, headers or cookies reaches the next) while a share keeps connections, name lookups
// and TLS sessions pooled, so several calls may share one client.
class Client {
 public:
  explicit Client(ClientSettings settings = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request, following redirects itself so that the token never leaves the host it
  // was meant for; never throws. `errors`, when given, takes this request's reports in place of
  // the client's own stream. A request is not sent at all, as if it got no response, when its
  // base is not an absolute http(s) URL, when a header holds a line break or a NUL byte, or when
  // it would carry the token or a password over plain HTTP to a host other than loopback. A
  // redirect to another origin is not followed when the request would go on with its body.
  Response Send(const Request& r, std::ostream* errors = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
