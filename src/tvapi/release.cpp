/*
 * Fetches the published version text and parses, normalises and orders version strings of the form
 * v1.2.3-rc.1+build. Parse consumes its view from the front through ReadNumber and
 * ReadIdentifiers, each removing what it accepted. CanonicalVersion and CompareVersions both rest
 * on Parse, so they agree on what is valid. The fetched text is only trimmed, not checked.
 */
#include "tvapi/release.h"

#include <vector>

#include "base/text.h"
#include "tvapi/service.h"

namespace tvapi {
namespace {

struct Version {
  // Numbers stay as digit text, so one of any length is held without overflow.
  std::string major, minor, patch;
  std::vector<std::string> prerelease;
  std::string prerelease_text;  // with its leading "-", as written
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// A run of digits without a leading zero (a lone 0 is fine).
bool ReadNumber(std::string_view& v, std::string* out) {
  size_t n = 0;
  while (n < v.size() && IsDigit(v[n])) ++n;
  // "0" and "10" pass, "01" does not. On failure neither the view nor *out has changed.
  if (n == 0 || (n > 1 && v[0] == '0')) return false;
  *out = std::string(v.substr(0, n));
  v.remove_prefix(n);
  return true;
}

// Dot-separated identifiers up to the next "+" or the end; numeric ones may not have leading zeros.
bool ReadIdentifiers(std::string_view& v, bool numeric_rule, std::vector<std::string>* out) {
  // The flag also tells the two uses apart: a pre-release stops at "+", while build text runs to
  // the end, where a second "+" then fails the character check.
  size_t end = numeric_rule ? v.find('+') : v.size();
  if (end == std::string_view::npos) end = v.size();
  std::string_view ids = v.substr(0, end);
  v.remove_prefix(end);
  for (;;) {
    size_t dot = ids.find('.');
    std::string_view id = ids.substr(0, dot);
    // Catches "a..b", a trailing dot, and a "-" or "+" with nothing after it.
    if (id.empty()) return false;
    bool all_digits = true;
    for (char c : id) {
      if (!IsIdentChar(c)) return false;
      all_digits = all_digits && IsDigit(c);
    }
    if (numeric_rule && all_digits && id.size() > 1 && id[0] == '0') return false;
    out->emplace_back(id);
    if (dot == std::string_view::npos) return true;
    ids.remove_prefix(dot + 1);
  }
}

bool Parse(std::string_view v, Version* out) {
  if (v.empty() || v[0] != 'v') return false;
  v.remove_prefix(1);
  if (!ReadNumber(v, &out->major)) return false;
  // The short forms "v1" and "v1.2" count as v1.0.0 and v1.2.0. A suffix needs all three numbers,
  // so "v1.2-rc" is refused.
  out->minor.assign(1, '0');
  out->patch.assign(1, '0');
  if (v.empty()) return true;
  if (v[0] != '.') return false;
  v.remove_prefix(1);
  if (!ReadNumber(v, &out->minor)) return false;
  if (v.empty()) return true;
  if (v[0] != '.') return false;
  v.remove_prefix(1);
  if (!ReadNumber(v, &out->patch)) return false;
  if (!v.empty() && v[0] == '-') {
    std::string_view start = v;
    v.remove_prefix(1);
    if (!ReadIdentifiers(v, true, &out->prerelease)) return false;
    // What was consumed is the difference in length: for "-rc.1+b5", 8 characters less the 3
    // remaining gives "-rc.1".
    out->prerelease_text = std::string(start.substr(0, start.size() - v.size()));
  }
  if (!v.empty() && v[0] == '+') {
    v.remove_prefix(1);
    // Build identifiers are checked and then dropped, so versions differing only in them compare
    // as equal.
    std::vector<std::string> build;
    if (!ReadIdentifiers(v, false, &build)) return false;
  }
  return v.empty();
}

int CompareNumbers(const std::string& a, const std::string& b) {
  // Without leading zeros the longer number is the larger, so "9" ranks below "10"; at equal
  // length, text order is numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

bool AllDigits(const std::string& s) {
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

int ComparePrerelease(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // A release ranks above every pre-release of it.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool na = AllDigits(a[i]), nb = AllDigits(b[i]);
    int c = 0;
    if (na && nb) {
      c = CompareNumbers(a[i], b[i]);
    } else if (na != nb) {
      // A numeric identifier ranks below one with letters or hyphens: "1" comes before "alpha".
      c = na ? -1 : 1;
    } else {
      c = a[i] < b[i] ? -1 : (a[i] == b[i] ? 0 : 1);
    }
    if (c != 0) return c;
  }
  // When all shared identifiers match, the longer list ranks higher: "rc" comes before "rc.1".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

Outcome getRemoteVersion(const Session& session) {
  net::Request r;
  r.base = session.release.url;
  r.base_name = session.release.key;
  const net::Response response = session.Send(r);
  return Conclude(response, std::string(base::Trim(response.body)));
}

std::string CanonicalVersion(std::string_view v) {
  Version p;
  // An empty result means invalid, as a valid version gives at least "v0.0.0". "v1.2.3-rc.1+b5"
  // becomes "v1.2.3-rc.1".
  if (!Parse(v, &p)) return "";
  return "v" + p.major + "." + p.minor + "." + p.patch + p.prerelease_text;
}

int CompareVersions(std::string_view a, std::string_view b) {
  Version pa, pb;
  bool va = Parse(a, &pa), vb = Parse(b, &pb);
  // An invalid version ranks below every valid one, and two invalid ones count as equal.
  if (!va || !vb) return va == vb ? 0 : (va ? 1 : -1);
  // The first differing number decides, so pre-releases matter only when all three are equal.
  for (auto [x, y] : {std::pair{&pa.major, &pb.major}, {&pa.minor, &pb.minor}, {&pa.patch, &pb.patch}}) {
    if (int c = CompareNumbers(*x, *y)) return c;
  }
  return ComparePrerelease(pa.prerelease, pb.prerelease);
}

}  // namespace tvapi
