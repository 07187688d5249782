/*
 * Builds what a request carries, its URL, standard headers and default User-Agent, and tells
 * whether an answer's Content-Type names JSON.
 */
#include "net/request.h"

#include "base/text.h"
#include "net/curl_api.h"

namespace net {

const std::string& DefaultClientAgent() {
  // Built once, on the first call, which also loads libcurl if nothing has yet.
  static const std::string agent =
      Curl().api != nullptr ? std::string("libcurl/") + Curl().api->version_info(CURLVERSION_NOW)->version
                            : std::string("libcurl");
  return agent;
}

std::string BuildUrl(const Request& r) {
  std::string url = SubstitutePlaceholders(r.base + r.path, r.path_params);
  if (!r.query.empty()) {
    const size_t mark = url.find('?');
    if (mark == std::string::npos) {
      url += '?';
    } else if (mark + 1 < url.size()) {
      url += '&';
    }
    url += EncodeQuery(r.query);
  }
  return EscapeUnsafeUrlBytes(url);
}

Params StandardHeaders(std::string_view user_agent, std::string_view token) {
  return {{"User-Agent", std::string(user_agent)},
          {"Content-Type", "application/json"},
          {"Authorization", "Bearer " + std::string(token)}};
}

bool IsJsonContentType(std::string_view content_type) {
  const std::string mime = base::LowerAscii(base::Trim(content_type.substr(0, content_type.find(';')), " \t"));
  if (mime.empty()) return false;
  std::string_view subtype;
  if (mime.starts_with("application/")) {
    subtype = std::string_view(mime).substr(12);
  } else if (mime.starts_with("text/")) {
    subtype = std::string_view(mime).substr(5);
  } else {
    return false;
  }
  // "application/problem+json; charset=utf-8" arrives here as "problem+json" and matches by its
  // ending.
  return subtype == "json" || subtype.ends_with("+json") || subtype.starts_with("json-");
}

}  // namespace net
