/*
 * Escapes, assembles and checks URL text, and matches hosts against NO_PROXY lists. The escapers
 * differ in the bytes they keep: SubstitutePlaceholders fills templates through EscapePathSegment,
 * EncodeQuery writes its pairs through EscapeQueryComponent, and EscapeUnsafeUrlBytes keeps '%',
 * so it can run over their results without escaping twice. NoProxyListNames compares addresses bit
 * by bit through NetworkHolds and names by their ending. No state is kept between calls.
 */
#include "net/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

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
  // Read as unsigned, so that bytes from 0x80 up do not turn negative: 0xC3 0xA9 becomes %C3%A9.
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
    // strchr also finds the terminating NUL of its string, so without the c != 0 test a zero byte
    // would be kept.
    return IsAlnum(c) || (c != 0 && std::strchr("-_.~$&+:=@", c) != nullptr);
  });
}

std::string EscapeQueryComponent(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    // A literal '+' falls through to the last branch and becomes %2B, which keeps it apart from a
    // space.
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
  // A copy, because sorting must not reorder the caller's parameters.
  Params ordered = query.params;
  if (query.order == Query::Order::kByName) {
    // Stable, so that page=2 given before page=1 stays before it.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::string out;
  for (const auto& [name, value] : ordered) {
    // Each pair writes at least its '=', so empty text here means that no pair came before.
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
    // The search goes on behind the inserted text. Escaping turns braces into %7B and %7D, so a
    // value "{b}" is not filled in by a later parameter named b.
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
  // The authority is cut off first, so that an '@' or ':' in the path or query is not taken for
  // user info or a port.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 host has colons of its own, so the port is looked for only behind the closing bracket.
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
    // The lower bound keeps NUL away from strchr, which would report it as found.
    return c > 0x20 && c < 0x7F && std::strchr("\"<>\\^`{|}", c) == nullptr;
  });
}

namespace {

// An IP address as 16 bytes (an IPv4 one in the first 4), and how many of them count.
struct Address {
  std::array<unsigned char, 16> bytes{};
  size_t size = 0;
};

// The address written as text, IPv6 without brackets; size 0 when it is none of family's.
Address ParseAddress(std::string_view text, int family) {
  Address a;
  if (text.empty() || text.size() >= 64) return a;
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string copy(text);
  if (inet_pton(family, copy.c_str(), a.bytes.data()) == 1) a.size = family == AF_INET ? 4 : 16;
  return a;
}

// Whether the entry, an address with an optional "/bits", names the address: the first `bits`
// bits the same, or the whole address when no bits are given (or 0).
bool NetworkHolds(std::string_view entry, const Address& host, int family) {
  const size_t slash = entry.find('/');
  const Address network = ParseAddress(entry.substr(0, slash), family);
  if (network.size == 0) return false;
  size_t bits = 8 * network.size;
  if (slash != std::string_view::npos) {
    const std::string_view digits = entry.substr(slash + 1);
    // Three digits are enough for the largest prefix, 128.
    const std::optional<size_t> n = digits.size() <= 3 ? base::ParseIndex(digits) : std::nullopt;
    if (!n || *n > bits) return false;
    if (*n != 0) bits = *n;
  }
  for (size_t i = 0; i < network.size && bits > 0; ++i) {
    const unsigned mask = bits >= 8 ? 0xffu : (0xffu << (8 - bits)) & 0xffu;
    if (((network.bytes[i] ^ host.bytes[i]) & mask) != 0) return false;
    bits = bits >= 8 ? bits - 8 : 0;
  }
  return true;
}

}  // namespace

bool NoProxyListNames(std::string_view list, std::string_view host) {
  // An IP address is named only by addresses and networks; a name by names and domains.
  int family = AF_INET;
  std::string_view bare = host;
  // Brackets mark IPv6 and are taken off for parsing; list entries are parsed as they stand.
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') {
    bare = bare.substr(1, bare.size() - 2);
    family = AF_INET6;
  }
  Address address = ParseAddress(bare, family);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view name = base::Trim(list.substr(0, comma), " \t\r\n");
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (name == "*") return true;
    // Both sides are parsed in the host's family, so an IPv4 network does not hold an IPv6 host.
    if (address.size != 0) {
      if (NetworkHolds(name, address, family)) return true;
      continue;
    }
    if (name.starts_with('.')) name.remove_prefix(1);
    // A name longer than the host would make the subtraction below wrap around.
    if (name.empty() || name.size() > host.size()) continue;
    const std::string_view end = host.substr(host.size() - name.size());
    if (base::EqualsIgnoreCase(end, name) && (end.size() == host.size() || host[host.size() - name.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

}  // namespace net
