#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "net/request.h"
#include "net/transport.h"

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
  // Each request on the wire (each redirect followed too) ends with one line on the report
  // stream: method, address without credentials, HTTP version, status, bytes received,
  // milliseconds and whether the connection was reused.
  bool debug_log = false;
  // Where the debug lines and the hints go (standard error in the program), whatever stream a
  // request's own lines go to; null: with those.
  std::ostream* diagnostics = nullptr;
};

// TVANE_FRESH_CONNECTIONS=1: every request on a connection of its own (see CurlTransport).
bool FreshConnectionsFromEnvironment();
// TVANE_DEBUG=1: a line on standard error for each request (see ClientSettings::debug_log).
bool DebugLogFromEnvironment();

// A URL or proxy address as it may be shown: without the user name and password before "@",
// and with control bytes percent-encoded so that it stays one line.
std::string ShownAddress(std::string_view address);

// Writes the text to the stream in one piece, never interleaved with another text written so.
// Requests for several documents run on threads of their own and their diagnostics share
// standard error with what the command prints there.
void WriteWhole(std::ostream& out, std::string_view text);

// An HTTP client over libcurl, which it loads when made. Each request goes out on a fresh libcurl
// handle (so nothing of one call's options, headers or cookies reaches the next) while a share
// keeps connections, name lookups and TLS sessions pooled, so several calls may share one client.
class Client final : public Transport {
 public:
  explicit Client(ClientSettings settings = {});
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request, following redirects itself so that the token never leaves the host it
  // was meant for; never throws. A transport failure, or why the request was not sent, is one
  // line on `report` naming the host and the error (never the token). A request is not sent at
  // all, as if it got no response, when its base is not an absolute http(s) URL, when a header
  // holds a line break or a NUL byte, or when it would carry the token or a password over plain
  // HTTP to a host other than loopback. A redirect to another origin is not followed when the
  // request would go on with its body. A failure that the user's settings may explain (the
  // trusted certificates, a proxy) adds a line starting "Hint: ".
  Response Send(const Request& r, std::ostream& report) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The program's transport: one Client for the whole run, made (and libcurl loaded) when the
// first request goes out, so that commands which send nothing never load it. Each call starts
// from fresh request state while connections and TLS sessions are reused from call to call;
// with fresh connections every request gets a client of its own instead, a new connection and
// a full TLS handshake each time, to measure what the pooling saves. The first answer of the run
// that refuses a request carrying the token (401, 403) adds a hint to log in again.
class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(bool fresh_connections = false, ClientSettings settings = {});
  ~CurlTransport() override;

  Response Send(const Request& r, std::ostream& report) override;
  // A transport with the same settings; libcurl is loaded here, before other threads send.
  std::unique_ptr<Transport> Alongside() override;

 private:
  bool fresh_connections_;
  ClientSettings settings_;
  std::shared_ptr<std::atomic<bool>> token_hint_given_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<Client> client_;
};

}  // namespace net
