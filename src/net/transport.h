// The seam between the program and the wire: whatever sends a request and reads its answer.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "net/request.h"

namespace net {

// Sends one request and reads its answer. The program's transport speaks HTTP through libcurl
// (see Client and CurlTransport); tests put one in its place that answers from a script.
class Transport {
 public:
  virtual ~Transport() = default;

  // Sends the request and returns the answer, or why none arrived; never throws. What the user
  // has to be told about the request (that no answer came, that it was not sent, that a
  // redirect was not followed) goes to `report` as whole lines.
  virtual Response Send(const Request& request, std::ostream& report) = 0;

  // Another transport of the same kind with connections of its own, for requests sent from
  // another thread at the same time as this one's; null when there is none (requests then go
  // one after the other).
  virtual std::unique_ptr<Transport> Alongside() { return nullptr; }
};

// The line that tells the user that a request to `where` (host and port, or the address) got no
// answer, and why.
std::string NoResponseLine(std::string_view where, std::string_view error);

}  // namespace net
