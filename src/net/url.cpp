#include "net/url.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace net {
namespace {

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void AppendPercent(std::string& out, unsigned char c) {
  out += '%';
  base::AppendHex(c, 2, &out, true);
}

// Escapes every byte for which `keep` is false.
template <typename Keep>
std::string Escape(std::string_view value, Keep keep) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

}  // namespace

std::string EscapePathSegment(std::string_view value) {
  // A segment that is a dot or two would name the same or the parent folder once the server (or
  // anything on the way) resolves it.
  if (value == ".") return "%2E";
  if (value == "..") return "%2E%2E";
  return Escape(value, [](unsigned char c) {
    return IsAlnum(c) || (c != 0 && std::strchr("-_.~$&+:=@", c) != nullptr);
  });
}

std::string EscapeQueryComponent(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if (c == ' ') {
      out += '+';
    } else if (IsAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

std::string EncodeQuery(const Query& query) {
  Params ordered = query.params;
  if (query.order == Query::Order::kByName) {
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::string out;
  for (const auto& [name, value] : ordered) {
    if (!out.empty()) out += '&';
    out += EscapeQueryComponent(name);
    out += '=';
    out += EscapeQueryComponent(value);
  }
  return out;
}

std::string SubstitutePlaceholders(std::string_view url_template, const Params& path_params) {
  std::string out(url_template);
  for (const auto& [name, value] : path_params) {
    const std::string placeholder = "{" + name + "}";
    const std::string escaped = EscapePathSegment(value);
    for (size_t at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + escaped.size())) {
      out.replace(at, placeholder.size(), escaped);
    }
  }
  return out;
}

bool IsAbsoluteHttpUrl(std::string_view url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  const size_t colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  const std::string scheme = base::LowerAscii(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
    if (!port.empty() && port.front() != ':') return false;
  } else if (const size_t mark = authority.find(':'); mark != std::string_view::npos) {
    host = authority.substr(0, mark);
    port = authority.substr(mark);
  }
  if (!port.empty()) port.remove_prefix(1);
  const bool port_ok = std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
  return !host.empty() && host != "[]" && port_ok;
}

std::string EscapeUnsafeUrlBytes(std::string_view url) {
  return Escape(url, [](unsigned char c) {
    return c > 0x20 && c < 0x7F && std::strchr("\"<>\\^`{|}", c) == nullptr;
  });
}

}  // namespace net
