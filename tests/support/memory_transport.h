// The in-memory twin of FakeService: a transport that answers the program's requests from a
// script, without a socket, so that commands can be driven in-process.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "net/transport.h"
#include "support/exchange.h"

namespace testsupport {

// Records every request it is given, as a service would receive it (the target built from the
// request, the request's own headers, no body with GET), and answers from its script. A dropped
// answer is one without response, and so is one cut short (Answer::cut_after) once that much of
// its body has gone to the request's sink; either is reported as the HTTP client reports it.
// What only the wire shows (compression, framing, redirects, stalls) is not played.
class MemoryTransport : public net::Transport, public Script {
 public:
  // A body taken by a sink arrives in pieces of at most this many bytes.
  static constexpr size_t kPiece = 16384;

  net::Response Send(const net::Request& request, std::ostream& report) override;
};

}  // namespace testsupport
