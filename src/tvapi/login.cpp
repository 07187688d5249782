/*
 * Posts the credentials as JSON and returns the token from the reply. The request is assembled by
 * hand because it goes to the session's login address instead of through IndexingCall.
 */
#include "tvapi/login.h"

#include "json/json.h"

namespace tvapi {

Outcome GetToken(const Session& session, std::string_view email, std::string_view password) {
  std::string body = json::Set("", "email", json::Value::Text(email));
  body = json::Set(body, "password", json::Value::Text(password));
  net::Request r;
  r.method = "POST";
  r.base = session.login.url;
  r.base_name = session.login.key;
  r.headers = {{"User-Agent", session.user_agent}, {"Content-Type", "application/json"}};
  r.body = std::move(body);
  // Must stay set as long as the body carries the password.
  r.body_holds_password = true;
  const net::Response response = session.Send(r);
  return Conclude(response, json::Get(response.body, "token").String());
}

}  // namespace tvapi
