// Obtaining the bearer token from the login endpoint.
#pragma once

#include <string>
#include <string_view>

namespace tvapi {

struct TokenResult {
  bool ok = false;
  std::string token;  // empty unless ok
};

// Posts the e-mail address and password; success when the answer's "token" gives non-empty text.
TokenResult GetToken(std::string_view email, std::string_view password);

}  // namespace tvapi
