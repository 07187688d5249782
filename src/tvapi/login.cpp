#include "tvapi/login.h"

#include "json/json.h"
#include "tvapi/service.h"

namespace tvapi {

TokenResult GetToken(std::string_view email, std::string_view password) {
  std::string body = json::Set("", "email", json::Value::Text(email));
  body = json::Set(body, "password", json::Value::Text(password));
  net::Request r;
  r.method = "POST";
  r.base = GetEndpoints().login;
  r.base_name = "LOGIN_URL";
  r.headers = {{"User-Agent", net::UserAgent()}, {"Content-Type", "application/json"}};
  r.body = std::move(body);
  r.body_holds_password = true;
  std::string token = json::Get(net::Send(r).body, "token").String();
  if (token.empty()) return {};
  // Sent in a header line with every later request, such a token would add lines of its own.
  if (token.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return {.error = "The token of the login answer holds a line break or NUL byte; it is not used."};
  }
  return {true, token};
}

}  // namespace tvapi
