// Obtaining the bearer token from the login endpoint.
#pragma once

#include <string>
#include <string_view>

namespace tvapi {

struct TokenResult {
  bool ok = false;
  std::string token;  // empty unless ok
  std::string error;  // why a token that came was refused
};

// Posts the e-mail address and password; success when the answer's "token" gives non-empty text
// that can go in a header line.
TokenResult GetToken(std::string_view email, std::string_view password);

}  // namespace tvapi
