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
  r.headers = {{"User-Agent", net::UserAgent()}, {"Content-Type", "application/json"}};
  r.body = std::move(body);
  std::string token = json::Get(net::Send(r).body, "token").String();
  if (token.empty()) return {};
  return {true, token};
}

}  // namespace tvapi
