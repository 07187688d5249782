#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

using Params = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes a value as one path segment: letters, digits and - _ . ~ $ & + : = @ stay, every
// other byte (the slash included) becomes %XX with upper-case hex digits. A value that is "." or
// ".." is written %2E or %2E%2E, so that it cannot stand for a dot segment.
std::string EscapePathSegment(std::string_view value);

// Escapes a query name or value as a form component: letters, digits and - _ . ~ stay, a space
// becomes +, every other byte becomes %XX.
std::string EscapeQueryComponent(std::string_view value);

// The query parameters of a request and the order in which they are written. Every query says
// its order: by name (parameters that share a name keep their given order), or as given.
struct Query {
  enum class Order { kByName, kAsGiven };
  Params params;
  Order order = Order::kByName;

  static Query ByName(Params params) { return {std::move(params), Order::kByName}; }
  static Query AsGiven(Params params) { return {std::move(params), Order::kAsGiven}; }
  bool empty() const { return params.empty(); }
};

// Form-encodes query parameters as name=value pairs joined by &, in the query's order.
std::string EncodeQuery(const Query& query);

// Substitutes every "{name}" of the template with its escaped value; placeholders without a
// parameter stay as they are.
std::string SubstitutePlaceholders(std::string_view url_template, const Params& path_params);

// Whether the text is an absolute http or https URL: the scheme (in any case), "://", a host, an
// optional port of digits, then anything but white space and control bytes.
bool IsAbsoluteHttpUrl(std::string_view url);

// Whether a NO_PROXY list (names separated by commas) names the host, as a URL writes it (an IPv6
// address in brackets): "*" names every host; a host name is named by itself or by a domain that
// ends it (a leading dot ignored), in any case; an IP address by the same address or, written
// with "/bits", by a network that holds it.
bool NoProxyListNames(std::string_view list, std::string_view host);

// Escapes the bytes that may not appear in a URL as sent (space, quotes, braces, control and
// non-ASCII bytes) and leaves everything else, existing %XX escapes included, untouched.
std::string EscapeUnsafeUrlBytes(std::string_view url);

}  // namespace net
