#include "json/path.h"

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "json/encode.h"
#include "json/indent.h"
#include "json/match.h"
#include "json/reencode.h"
#include "json/scan.h"

namespace json {
namespace {

// Deepest nesting of path evaluation (components tried, queries, multipaths); deeper paths
// yield no value instead of exhausting the stack.
constexpr int kMaxDepth = 400;

// What one evaluation may build: this many times the text's size, plus a fixed allowance.
constexpr size_t kBudgetPerByte = 16;
constexpr size_t kBudgetBase = size_t{1} << 20;

// The value a path step works on: text starting at the value, possibly running past its end
// (the end is found only when needed), and the owner of built text.
struct Node {
  std::string_view text;
  bool exact = false;
  std::shared_ptr<const std::string> owner;

  char first() const { return text.empty() ? '\0' : text[0]; }
  bool IsObject() const { return first() == '{'; }
  bool IsArray() const { return first() == '['; }
  bool IsContainer() const { return IsObject() || IsArray(); }
  std::string_view Raw() const { return exact ? text : text.substr(0, ValueEnd(text, 0)); }
  Result ToResult() const { return Result::View(Raw(), owner); }
};

Node NodeOf(const Result& r) { return Node{r.Raw(), true, r.owner()}; }

Node Child(const Node& parent, size_t start, size_t end) {
  return Node{parent.text.substr(start, end - start), true, parent.owner};
}

// The value that starts at `start` in parent, its end not yet known.
Node Tail(const Node& parent, size_t start) { return Node{parent.text.substr(start), false, parent.owner}; }

using base::Trim;

// Removes the backslashes that make the next character of a path literal.
std::string RemoveEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
  }
  return out;
}

// Index just past the bracket that closes the one at s[i] ('(', '[' or '{'), skipping quoted
// parts and escaped characters; npos when it is never closed.
size_t MatchingClose(std::string_view s, size_t i) {
  std::vector<char> closers;
  for (size_t j = i; j < s.size(); ++j) {
    char c = s[j];
    if (c == '\\') {
      ++j;
    } else if (c == '"') {
      j = StringClose(s, j);
      if (j == std::string_view::npos) return j;
    } else if (c == '(' || c == '[' || c == '{') {
      closers.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
    } else if (c == ')' || c == ']' || c == '}') {
      if (closers.empty() || closers.back() != c) return std::string_view::npos;
      closers.pop_back();
      if (closers.empty()) return j + 1;
    }
  }
  return std::string_view::npos;
}

// Index of the first character ch of s outside brackets, quotes and escapes, or npos.
size_t FindTopLevel(std::string_view s, char ch) {
  int depth = 0;
  for (size_t j = 0; j < s.size(); ++j) {
    char c = s[j];
    if (c == '\\') {
      ++j;
    } else if (c == '"') {
      j = StringEnd(s, j) - 1;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (c == ch && depth == 0) {
      return j;
    }
  }
  return std::string_view::npos;
}

enum class Step { kName, kCount, kMap, kQuery, kModifier, kMulti };

struct Component {
  Step step = Step::kName;
  std::string_view text;  // name, query condition, modifier name or multipath content
  std::string_view arg;   // modifier argument
  bool all = false;       // all-matches query; braces for a multipath
};

bool IsModifier(std::string_view name) {
  static const std::string_view kNames[] = {"this",    "reverse", "keys",  "values",
                                            "flatten", "pretty",  "ugly",  "valid"};
  for (std::string_view n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// Reads the component at the start of path; *sep is set to the index of the '.' or '|' after
// it, or path.size(). False when the path is malformed.
bool ReadComponent(std::string_view path, Component* c, size_t* sep) {
  auto ends_component = [&](size_t k) { return k >= path.size() || path[k] == '.' || path[k] == '|'; };
  if (!path.empty() && path[0] == '@') {
    size_t k = 1;
    while (k < path.size() && path[k] != ':' && !ends_component(k)) ++k;
    std::string_view name = path.substr(1, k - 1);
    if (IsModifier(name)) {
      c->step = Step::kModifier;
      c->text = name;
      if (k < path.size() && path[k] == ':') {
        size_t a = k + 1;
        size_t end = a;
        if (a < path.size() && (path[a] == '{' || path[a] == '[' || path[a] == '"')) {
          end = path[a] == '"' ? StringEnd(path, a) : MatchingClose(path, a);
          if (end == std::string_view::npos) return false;
        } else {
          while (!ends_component(end)) ++end;
        }
        c->arg = path.substr(a, end - a);
        k = end;
      }
      *sep = k;
      return ends_component(k);
    }
  }
  if (!path.empty() && (path[0] == '[' || path[0] == '{')) {
    size_t end = MatchingClose(path, 0);
    if (end == std::string_view::npos) return false;
    c->step = Step::kMulti;
    c->text = path.substr(1, end - 2);
    c->all = path[0] == '{';
    *sep = end;
    return ends_component(end);
  }
  if (!path.empty() && path[0] == '#') {
    if (ends_component(1)) {
      c->step = (path.size() > 1 && path[1] == '.') ? Step::kMap : Step::kCount;
      c->text = path.substr(0, 1);
      *sep = 1;
      return true;
    }
    if (path[1] == '(' || path[1] == '[') {
      size_t end = MatchingClose(path, 1);
      if (end == std::string_view::npos) return false;
      c->step = Step::kQuery;
      c->text = path.substr(2, end - 3);
      if (end < path.size() && path[end] == '#') {
        c->all = true;
        ++end;
      }
      *sep = end;
      return ends_component(end);
    }
  }
  size_t k = 0;
  while (!ends_component(k)) {
    if (path[k] == '\\') ++k;
    ++k;
  }
  c->step = Step::kName;
  c->text = path.substr(0, std::min(k, path.size()));
  *sep = std::min(k, path.size());
  return true;
}

// A member name or array index to look up, prepared once for all members it is tried on.
struct NameMatcher {
  bool pattern;
  std::string literal;
  std::string_view raw;

  explicit NameMatcher(std::string_view text) : pattern(IsPattern(text)), raw(text) {
    if (!pattern) literal = RemoveEscapes(text);
  }
  bool Matches(std::string_view key_token) const {
    std::string decoded;
    std::string_view key;
    if (key_token.find('\\') == std::string_view::npos) {
      key = key_token.substr(1, key_token.size() - 2);
    } else {
      decoded = Unescape(key_token);
      key = decoded;
    }
    return pattern ? MatchPattern(key, raw) : key == literal;
  }
  std::optional<size_t> Index() const {
    if (pattern) return std::nullopt;
    return base::ParseIndex(raw);
  }
};

// State shared by one evaluation: how deep it has gone and how many more bytes it may build.
// Paths can multiply what they build ({a,a}|{a,a}|...), so built values draw on a budget of
// some times the text's size; a path that exhausts it yields no value.
struct Ctx {
  int depth = 0;
  size_t budget = 0;

  // Takes n bytes from the budget; false when they are not there.
  bool Spend(size_t n) {
    if (n > budget) {
      budget = 0;
      return false;
    }
    budget -= n;
    return true;
  }
};

struct DepthGuard {
  explicit DepthGuard(Ctx& c) : ctx(c) { ++ctx.depth; }
  ~DepthGuard() { --ctx.depth; }
  Ctx& ctx;
};

Result Eval(const Node& cur, std::string_view path, Ctx& ctx);

// Set while SourceValues evaluates a path: built arrays then keep the values they were made of.
thread_local bool tracing_sources = false;

// Collects the JSON texts of values into a new array. Texts are kept as views (with their
// owners kept alive) and copied once, into a buffer of the final size.
class ArrayBuilder {
 public:
  void Add(std::string_view raw) {
    parts_.push_back(raw);
    size_ += raw.size() + 1;
  }
  void Add(Result r) {
    Add(r.Raw());
    if (r.owner() || tracing_sources) owners_.push_back(std::move(r));
  }
  Result Done(Ctx& ctx) {
    if (!ctx.Spend(size_ + 2)) return Result();
    std::string out;
    Reserve(&out, size_ + 2);
    out.push_back('[');
    for (size_t i = 0; i < parts_.size(); ++i) {
      if (i) out.push_back(',');
      out.append(parts_[i]);
    }
    out.push_back(']');
    if (tracing_sources && owners_.size() == parts_.size()) {
      return Result::Built(std::move(out), std::move(owners_));
    }
    return Result::Owned(std::move(out));
  }

 private:
  std::vector<std::string_view> parts_;
  std::vector<Result> owners_;
  size_t size_ = 0;
};

Result JoinArray(const std::vector<std::string_view>& parts, Ctx& ctx) {
  ArrayBuilder built;
  for (std::string_view p : parts) built.Add(p);
  return built.Done(ctx);
}

// Applies the first part of path (up to a top-level '|') to every element that for_each
// yields, and the part after the '|' to the array of the results.
template <class ForEach>
Result MapElements(ForEach&& for_each, std::string_view path, Ctx& ctx) {
  size_t pipe = FindTopLevel(path, '|');
  std::string_view each = path.substr(0, pipe);
  ArrayBuilder built;
  for_each([&](const Node& e) {
    Result r = Eval(e, each, ctx);
    if (r.Exists()) built.Add(std::move(r));
  });
  Result array = built.Done(ctx);
  if (!array.Exists()) return array;
  if (pipe == std::string_view::npos) return array;
  return Eval(NodeOf(array), path.substr(pipe + 1), ctx);
}

std::vector<Node> Elements(const Node& array) {
  std::vector<Node> out;
  WalkArray(array.text, 0, [&](size_t start, size_t end) {
    out.push_back(Child(array, start, end));
    return true;
  });
  return out;
}

enum class Op { kNone, kEq, kNe, kLt, kLe, kGt, kGe, kLike, kNotLike };

struct Condition {
  std::string_view path;
  Op op = Op::kNone;
  std::string value;
};

Condition ParseCondition(std::string_view text) {
  Condition cond;
  int depth = 0;
  for (size_t j = 0; j < text.size(); ++j) {
    char c = text[j];
    if (c == '\\') {
      ++j;
      continue;
    }
    if (c == '"') {
      j = StringEnd(text, j) - 1;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (depth != 0) continue;
    char n = j + 1 < text.size() ? text[j + 1] : '\0';
    size_t len = 1;
    switch (c) {
      case '=': cond.op = Op::kEq; len = n == '=' ? 2 : 1; break;
      case '<': cond.op = n == '=' ? Op::kLe : Op::kLt; len = n == '=' ? 2 : 1; break;
      case '>': cond.op = n == '=' ? Op::kGe : Op::kGt; len = n == '=' ? 2 : 1; break;
      case '%': cond.op = Op::kLike; break;
      case '!':
        if (n == '=') cond.op = Op::kNe;
        if (n == '%') cond.op = Op::kNotLike;
        len = 2;
        break;
      default: break;
    }
    if (cond.op == Op::kNone) continue;
    cond.path = Trim(text.substr(0, j));
    std::string_view value = Trim(text.substr(j + len));
    if (!value.empty() && value[0] == '"') {
      cond.value = Unescape(value.substr(0, StringEnd(value, 0)));
    } else {
      cond.value = std::string(value);
    }
    return cond;
  }
  cond.path = Trim(text);
  return cond;
}

bool Compare(const Result& v, const Condition& cond) {
  switch (v.kind()) {
    case Kind::kString: {
      std::string s = Unescape(v.Raw());
      switch (cond.op) {
        case Op::kEq: return s == cond.value;
        case Op::kNe: return s != cond.value;
        case Op::kLt: return s < cond.value;
        case Op::kLe: return s <= cond.value;
        case Op::kGt: return s > cond.value;
        case Op::kGe: return s >= cond.value;
        case Op::kLike: return MatchPattern(s, cond.value);
        case Op::kNotLike: return !MatchPattern(s, cond.value);
        case Op::kNone: return true;
      }
      return false;
    }
    case Kind::kNumber: {
      double a = ReadDouble(v.Raw()).value_or(0);
      double b = ReadDouble(cond.value).value_or(0);
      switch (cond.op) {
        case Op::kEq: return a == b;
        case Op::kNe: return a != b;
        case Op::kLt: return a < b;
        case Op::kLe: return a <= b;
        case Op::kGt: return a > b;
        case Op::kGe: return a >= b;
        default: return false;
      }
    }
    case Kind::kTrue:
      return (cond.op == Op::kEq && cond.value == "true") || (cond.op == Op::kNe && cond.value != "true") ||
             (cond.op == Op::kGt && cond.value == "false") || cond.op == Op::kGe;
    case Kind::kFalse:
      return (cond.op == Op::kEq && cond.value == "false") || (cond.op == Op::kNe && cond.value != "false") ||
             (cond.op == Op::kLt && cond.value == "true") || cond.op == Op::kLe;
    default: return false;
  }
}

bool Satisfies(const Node& element, const Condition& cond, Ctx& ctx) {
  Result v;
  if (cond.path.empty()) {
    if (!element.IsContainer()) v = element.ToResult();
  } else if (element.IsContainer()) {
    v = Eval(element, cond.path, ctx);
  }
  if (cond.op == Op::kNone) return v.Exists();
  return v.Exists() && Compare(v, cond);
}

Result Query(const Node& array, const Component& c, std::string_view rest, char sep, Ctx& ctx) {
  Condition cond = ParseCondition(c.text);
  if (!c.all) {
    Result found;
    WalkArray(array.text, 0, [&](size_t start, size_t end) {
      Node e = Child(array, start, end);
      if (!Satisfies(e, cond, ctx)) return true;
      found = Eval(e, rest, ctx);
      return false;
    });
    return found;
  }
  auto matching = [&](auto&& fn) {
    WalkArray(array.text, 0, [&](size_t start, size_t end) {
      Node e = Child(array, start, end);
      if (Satisfies(e, cond, ctx)) fn(e);
      return true;
    });
  };
  if (sep == '.') return MapElements(matching, rest, ctx);
  ArrayBuilder built;
  matching([&](const Node& e) { built.Add(e.ToResult()); });
  Result r = built.Done(ctx);
  return rest.empty() ? r : Eval(NodeOf(r), rest, ctx);
}

std::string Ugly(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '"') {
      size_t end = StringEnd(s, i);
      out.append(s.substr(i, end - i));
      i = end;
    } else {
      if (!IsSpace(s[i])) out.push_back(s[i]);
      ++i;
    }
  }
  return out;
}

// Spreads the elements of nested arrays into one array: one level, or every level when deep.
// Elements are visited in order with an explicit stack, so deep nesting costs no recursion.
Result Flatten(std::string_view array, bool deep, Ctx& ctx) {
  struct Level {
    std::vector<std::string_view> items;
    size_t next = 0;
  };
  auto level_of = [](std::string_view a) {
    Level level;
    WalkArray(a, 0, [&](size_t s, size_t e) {
      level.items.push_back(a.substr(s, e - s));
      return true;
    });
    return level;
  };
  std::vector<std::string_view> parts;
  std::vector<Level> stack;
  stack.push_back(level_of(array));
  while (!stack.empty()) {
    if (stack.back().next >= stack.back().items.size()) {
      stack.pop_back();
      continue;
    }
    std::string_view item = stack.back().items[stack.back().next++];
    if (!item.empty() && item[0] == '[' && (deep || stack.size() == 1)) {
      stack.push_back(level_of(item));
    } else {
      parts.push_back(item);
    }
  }
  return JoinArray(parts, ctx);
}

// A value built from text, drawn from the budget.
Result Built(std::string text, Ctx& ctx) {
  if (!ctx.Spend(text.size())) return Result();
  return Result::Owned(std::move(text));
}

Result Modify(const Node& cur, const Component& c, Ctx& ctx) {
  std::string_view name = c.text;
  std::string_view raw = cur.Raw();
  if (name == "this") return cur.ToResult();
  if (name == "valid") return Valid(raw) ? cur.ToResult() : Result();
  if (name == "ugly") return Built(Ugly(raw), ctx);
  if (name == "pretty") {
    std::string text = Indent(raw);
    if (text.empty()) return Result();
    text.pop_back();
    return Built(std::move(text), ctx);
  }
  if (name == "flatten") {
    if (!cur.IsArray()) return cur.ToResult();
    bool deep = c.arg.find("\"deep\"") != std::string_view::npos && Get(c.arg, "deep").String() == "true";
    return Flatten(raw, deep, ctx);
  }
  if (cur.IsObject()) {
    std::vector<std::string_view> keys, values;
    WalkObject(raw, 0, [&](std::string_view key, size_t s, size_t e) {
      keys.push_back(key);
      values.push_back(raw.substr(s, e - s));
      return true;
    });
    if (name == "keys") return JoinArray(keys, ctx);
    if (name == "values") return JoinArray(values, ctx);
    std::string out = "{";
    for (size_t i = keys.size(); i-- > 0;) {
      if (out.size() > 1) out.push_back(',');
      out.append(keys[i]).append(":").append(values[i]);
    }
    out.push_back('}');
    return Built(std::move(out), ctx);
  }
  if (cur.IsArray()) {
    if (name == "keys") return Result();
    if (name == "values") return cur.ToResult();
    std::vector<Node> elements = Elements(Node{raw, true, cur.owner});
    std::vector<std::string_view> parts;
    for (size_t i = elements.size(); i-- > 0;) parts.push_back(elements[i].text);
    return JoinArray(parts, ctx);
  }
  if (name == "reverse") return cur.ToResult();
  return Result();
}

// Name under which a multipath in braces files the value of a path without an explicit name.
std::string LastName(std::string_view path) {
  size_t start = 0;
  for (size_t j = 0; j < path.size(); ++j) {
    if (path[j] == '\\') {
      ++j;
    } else if (path[j] == '.' || path[j] == '|') {
      start = j + 1;
    }
  }
  return RemoveEscapes(path.substr(start));
}

Result Multi(const Node& cur, const Component& c, Ctx& ctx) {
  std::string out(1, c.all ? '{' : '[');
  std::string_view content = c.text;
  while (true) {
    size_t comma = FindTopLevel(content, ',');
    std::string_view part = Trim(content.substr(0, comma));
    if (!part.empty()) {
      std::string name;
      if (c.all && part[0] == '"') {
        size_t end = StringEnd(part, 0);
        name = Unescape(part.substr(0, end));
        part = Trim(part.substr(end));
        if (!part.empty() && part[0] == ':') part = Trim(part.substr(1));
      } else if (c.all) {
        name = LastName(part);
      }
      Result r = Eval(cur, part, ctx);
      if (r.Exists()) {
        if (!ctx.Spend(r.Raw().size() + name.size() + 8)) return Result();
        if (out.size() > 1) out.push_back(',');
        if (c.all) {
          AppendText(name, &out);
          out.push_back(':');
        }
        out.append(r.Raw());
      }
    }
    if (comma == std::string_view::npos) break;
    content.remove_prefix(comma + 1);
  }
  out.push_back(c.all ? '}' : ']');
  return Result::Owned(std::move(out));
}

Result Eval(const Node& cur, std::string_view path, Ctx& ctx) {
  if (ctx.depth >= kMaxDepth) return Result();
  DepthGuard guard(ctx);
  if (path.empty()) return cur.ToResult();
  Component c;
  size_t sep_at = 0;
  if (!ReadComponent(path, &c, &sep_at)) return Result();
  char sep = sep_at < path.size() ? path[sep_at] : '\0';
  std::string_view rest = sep_at < path.size() ? path.substr(sep_at + 1) : std::string_view();
  if (sep_at < path.size() && rest.empty()) return Result();  // a path may not end in '.' or '|'

  // On an object, '#' is an ordinary member name.
  if ((c.step == Step::kCount || c.step == Step::kMap) && cur.IsObject()) c.step = Step::kName;

  switch (c.step) {
    case Step::kName: {
      NameMatcher name(c.text);
      Result found;
      if (cur.IsObject()) {
        // The matching member's value is read in place: its end is found only if needed.
        WalkObject(cur.text, 0, [&](std::string_view key, size_t start) {
          if (!name.Matches(key)) return true;
          found = Eval(Tail(cur, start), rest, ctx);
          return !found.Exists();
        });
      } else if (cur.IsArray()) {
        std::optional<size_t> index = name.Index();
        if (!index) return Result();
        size_t i = 0;
        WalkArray(cur.text, 0, [&](size_t start) {
          if (i++ < *index) return true;
          found = Eval(Tail(cur, start), rest, ctx);
          return false;
        });
      }
      return found;
    }
    case Step::kCount: {
      if (!cur.IsArray()) return Result();
      size_t n = 0;
      WalkArray(cur.text, 0, [&](size_t, size_t) {
        ++n;
        return true;
      });
      Result count = Result::Owned(std::to_string(n));
      return rest.empty() ? count : Eval(NodeOf(count), rest, ctx);
    }
    case Step::kMap:
      if (!cur.IsArray()) return Result();
      return MapElements(
          [&](auto&& fn) {
            WalkArray(cur.text, 0, [&](size_t start, size_t end) {
              fn(Child(cur, start, end));
              return true;
            });
          },
          rest, ctx);
    case Step::kQuery:
      if (!cur.IsArray()) return Result();
      return Query(cur, c, rest, sep, ctx);
    case Step::kModifier: {
      Result r = Modify(cur, c, ctx);
      if (!r.Exists() || rest.empty()) return r;
      return Eval(NodeOf(r), rest, ctx);
    }
    case Step::kMulti: {
      Result r = Multi(cur, c, ctx);
      return rest.empty() ? r : Eval(NodeOf(r), rest, ctx);
    }
  }
  return Result();
}

Ctx ContextFor(std::string_view text) { return Ctx{0, kBudgetPerByte * text.size() + kBudgetBase}; }

}  // namespace

Result Get(std::string_view json, std::string_view path) {
  size_t start = json.find_first_of("{[");
  if (start == std::string_view::npos) return Result();
  Ctx ctx = ContextFor(json);
  return Eval(Node{json.substr(start), false, nullptr}, path, ctx);
}

namespace {

bool CollectSourceValues(const Result& r, std::vector<std::string_view>* values) {
  if (!r.owner()) {
    values->push_back(r.Raw());
    return true;
  }
  if (!r.parts()) return false;
  for (const Result& part : *r.parts()) {
    if (!CollectSourceValues(part, values)) return false;
  }
  return true;
}

}  // namespace

bool SourceValues(std::string_view json, std::string_view path, std::vector<std::string_view>* values) {
  values->clear();
  tracing_sources = true;
  Result r = Get(json, path);
  tracing_sources = false;
  return r.Exists() && CollectSourceValues(r, values);
}

Result GetIn(const Result& value, std::string_view path) {
  if (!value.Exists()) return Result();
  Ctx ctx = ContextFor(value.Raw());
  return Eval(NodeOf(value), path, ctx);
}

}  // namespace json
