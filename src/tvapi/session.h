// The session of one run: what every service operation works with.
#pragma once

#include <iosfwd>
#include <string>

#include "net/transport.h"

namespace tvapi {

// A service address and the configuration key it comes from, which messages about it name.
struct Address {
  std::string url;
  std::string key;
};

// Where the services are, who asks, for which document group, and the way requests travel;
// made once from the configuration of the run and only read from then on.
struct Session {
  Address indexing;  // the indexing API base, ends in "/indexing"
  Address portal;    // the portal API base, ends in "/api"
  Address login;     // the login endpoint
  Address release;   // the release version file
  std::string user_agent;
  std::string token;
  std::string document_group_id;
  net::Transport& transport;
  // Where the transport's lines about a request go (standard error in the program).
  std::ostream& diagnostics;

  // Sends the request; the transport's lines go to `report`.
  net::Response Send(const net::Request& request, std::ostream& report) const {
    return transport.Send(request, report);
  }
  // The same, the lines going to the diagnostics stream.
  net::Response Send(const net::Request& request) const { return Send(request, diagnostics); }
};

}  // namespace tvapi
