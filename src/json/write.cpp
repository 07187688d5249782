/*
 * Edits JSON as text: a path is split into components, walked as far as the text has them, and the
 * change is spliced in, so bytes outside the edited span stay as they were. Set decides from how
 * far WalkPath got whether to replace a value, insert into a container or start a new object, and
 * Build supplies the structure the path still lacks. A refused write returns the input text.
 * Appender uses the same walk to cut the document at the array's end, and from then on only grows
 * the front part.
 */
#include "json/write.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "json/encode.h"
#include "json/reencode.h"
#include "json/scan.h"

namespace json {
namespace {

constexpr size_t kMaxPadding = size_t{1} << 16;

std::vector<std::string> SplitPath(std::string_view path) {
  // Starting with one part makes an empty path give one empty component. Two dots in a row or a
  // final dot give an empty one too: "a..b" splits into "a", "" and "b".
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '\\' && i + 1 < path.size()) {
      parts.back().push_back(path[++i]);
    } else if (c == '.') {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

std::optional<size_t> IndexOf(const std::string& c) { return base::ParseIndex(c); }

// Appends n elements "null," quickly: the copied block doubles each time.
void AppendNulls(std::string* out, size_t n) {
  if (n == 0) return;
  size_t start = out->size();
  size_t total = 5 * n;
  out->reserve(start + total + 16);
  out->append("null,");
  // For n = 7 the 35 bytes grow as 5, 10, 20, 35: the last copy is cut to the 15 still due.
  while (out->size() - start < total) {
    size_t have = out->size() - start;
    out->append(*out, start, std::min(have, total - have));
  }
}

bool IsArrayStep(const std::string& c) { return c == "-1" || IndexOf(c).has_value(); }

// The JSON text of the structure that components[k..] describe, holding value at its end;
// nullopt when it would need too much padding.
std::optional<std::string> Build(const std::vector<std::string>& comps, size_t k, const std::string& value) {
  std::string head, tail;
  for (; k < comps.size(); ++k) {
    const std::string& c = comps[k];
    if (c == "-1") {
      head.push_back('[');
    } else if (std::optional<size_t> n = IndexOf(c)) {
      if (*n > kMaxPadding) return std::nullopt;
      head.push_back('[');
      // The last "null," also brings the comma before what follows, so component "2" with value 1
      // gives [null,null,1].
      AppendNulls(&head, *n);
    } else {
      head.push_back('{');
      AppendText(c, &head);
      head.push_back(':');
      // Closers are gathered in opening order and reversed at the end: for "-1", "b" the head is
      // [{"b": and the tail ]} comes out as }].
      tail.push_back('}');
      continue;
    }
    tail.push_back(']');
  }
  return head + value + std::string(tail.rbegin(), tail.rend());
}

// How far a path exists in the text: the value of its first `consumed` components spans
// [start, end); when consumed is 0 that is the top-level container.
struct Walk {
  size_t consumed = 0;
  size_t start = 0, end = 0;
};

std::optional<Walk> WalkPath(std::string_view s, const std::vector<std::string>& comps) {
  Walk w;
  size_t root_end = FirstValueEnd(s, &w.start);
  if (root_end == std::string_view::npos) return std::nullopt;
  w.end = root_end;
  while (w.consumed < comps.size()) {
    const std::string& c = comps[w.consumed];
    char kind = s[w.start];
    std::string_view container = s.substr(0, w.end);
    bool found = false;
    size_t vs = 0, ve = 0;
    if (kind == '{') {
      WalkObject(container, w.start, [&](std::string_view key, size_t start, size_t end) {
        bool match = key.find('\\') == std::string_view::npos ? key.substr(1, key.size() - 2) == c
                                                              : Unescape(key) == c;
        if (match) found = true, vs = start, ve = end;
        return !match;
      });
    } else if (kind == '[') {
      std::optional<size_t> index = IndexOf(c);
      // -1 is no index, so the walk stops at the array with that component unconsumed, which leads
      // Set to append.
      if (!index) return w;
      size_t i = 0;
      WalkArray(container, w.start, [&](size_t start, size_t end) {
        if (i++ < *index) return true;
        found = true, vs = start, ve = end;
        return false;
      });
    }
    // A scalar with components left also ends here; w still holds its span, so that Set can
    // replace it.
    if (!found) return w;
    w.start = vs;
    w.end = ve;
    ++w.consumed;
  }
  return w;
}

std::string Splice(std::string_view s, size_t from, size_t to, std::string_view text) {
  std::string out;
  out.reserve(s.size() - (to - from) + text.size());
  out.append(s.substr(0, from)).append(text).append(s.substr(to));
  return out;
}

// Where a new element or member goes in the container at [start, end): after its last child
// or just after the opening bracket; also how many children it has. nullopt when malformed.
struct InsertPoint {
  size_t at;
  size_t count;
};

std::optional<InsertPoint> FindInsertPoint(std::string_view s, size_t start, size_t end) {
  // Each child moves the point to its own end, so new text lands before any whitespace ahead of
  // the closing bracket: "[ 1 ]" gives at 3 and count 1, "[ ]" gives 1 and 0.
  InsertPoint p{start + 1, 0};
  std::string_view container = s.substr(0, end);
  size_t closed = s[start] == '{' ? WalkObject(container, start,
                                               [&](std::string_view, size_t, size_t e) {
                                                 p.at = e, ++p.count;
                                                 return true;
                                               })
                                  : WalkArray(container, start, [&](size_t, size_t e) {
                                      p.at = e, ++p.count;
                                      return true;
                                    });
  if (closed == std::string_view::npos) return std::nullopt;
  return p;
}

}  // namespace

Value Value::Text(std::string_view s) {
  std::string out;
  AppendText(s, &out);
  return Value(std::move(out));
}

Value Value::Strings(const std::vector<std::string>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(',');
    AppendEncoded(list[i], &out);
  }
  out.push_back(']');
  return Value(std::move(out));
}

Value Value::Int(int64_t n) { return Value(std::to_string(n)); }
Value Value::Bool(bool b) { return Value(b ? "true" : "false"); }
Value Value::Raw(std::string_view json) { return Value(std::string(json)); }
Value Value::Data(std::string_view json) { return Value(Reencode(json)); }

std::string Set(std::string_view json, std::string_view path, const Value& value) {
  if (path.empty()) return std::string(json);
  std::vector<std::string> comps = SplitPath(path);
  if (comps.size() > 1 && comps.back().empty()) return std::string(json);  // ends in '.'
  std::optional<Walk> w = WalkPath(json, comps);
  // The old text is dropped here, and the first component becomes a member name even when it is a
  // number: "" with path "0" gives {"0":1}.
  if (!w || (w->consumed == 0 && json[w->start] != '{' && json[w->start] != '[')) {
    // No container to write into: a new object holds the path.
    std::string out = "{";
    AppendText(comps[0], &out);
    out.push_back(':');
    std::optional<std::string> rest = Build(comps, 1, value.json());
    if (!rest) return std::string(json);
    return out + *rest + "}";
  }
  if (w->consumed == comps.size()) return Splice(json, w->start, w->end, value.json());
  char kind = json[w->start];
  const std::string& next = comps[w->consumed];
  if (kind != '{' && kind != '[') {
    std::optional<std::string> built = Build(comps, w->consumed, value.json());
    if (!built) return std::string(json);
    return Splice(json, w->start, w->end, *built);
  }
  if (kind == '[' && !IsArrayStep(next)) return std::string(json);
  std::optional<InsertPoint> p = FindInsertPoint(json, w->start, w->end);
  if (!p) return std::string(json);
  std::string text = p->count ? "," : "";
  if (kind == '{') {
    AppendText(next, &text);
    text.push_back(':');
  } else if (next != "-1") {
    // The walk would have found an index below the count, so the difference cannot wrap below
    // zero. Index 4 in [1,2] gives 4 - 2 = 2 nulls. The bound is on the padding and not on the
    // index, so a long array can still grow at its end.
    size_t padding = *IndexOf(next) - p->count;
    if (padding > kMaxPadding) return std::string(json);
    AppendNulls(&text, padding);
  }
  std::optional<std::string> built = Build(comps, w->consumed + 1, value.json());
  if (!built) return std::string(json);
  text.append(*built);
  return Splice(json, p->at, p->at, text);
}

Appender::Appender(std::string json, std::string path) : head_(std::move(json)), path_(std::move(path)) {}

void Appender::Append(const Value& value) {
  if (!split_) {
    std::vector<std::string> comps = SplitPath(path_);
    std::optional<Walk> w = WalkPath(head_, comps);
    if (!w || w->consumed != comps.size() || head_[w->start] != '[') {
      // split_ stays false, so the next Append walks again and can split at the array Set has
      // made. An empty path becomes "-1" alone, because ".-1" would name a member with an empty
      // name first.
      head_ = Set(head_, path_.empty() ? "-1" : path_ + ".-1", value);
      return;
    }
    std::optional<InsertPoint> p = FindInsertPoint(head_, w->start, w->end);
    if (!p) {
      head_ = Set(head_, path_ + ".-1", value);
      return;
    }
    // The tail must be copied before the resize cuts it off. It starts right after the last
    // element, whitespace included: {"l":[ 1 ]} becomes {"l":[ 1 and " ]}".
    tail_ = head_.substr(p->at);
    head_.resize(p->at);
    empty_ = p->count == 0;
    split_ = true;
  }
  ReserveMore(&head_, value.json().size() + 1);
  if (!empty_) head_.push_back(',');
  head_.append(value.json());
  empty_ = false;
}

std::string Appender::Finish() {
  // Without a split the tail is empty and the head is the whole text, so the same join serves. The
  // clear is needed because a moved-from string has unspecified content.
  std::string out = std::move(head_);
  out.append(tail_);
  head_.clear();
  tail_.clear();
  split_ = false;
  return out;
}

}  // namespace json
