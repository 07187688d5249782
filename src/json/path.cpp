#include "json/path.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "json/block_cursor.h"
#include "json/encode.h"
#include "json/indent.h"
#include "json/match.h"
#include "json/reencode.h"
#include "json/scan.h"

namespace json {

namespace path_internal {
bool g_plans = true;
size_t g_walk_from = size_t{1} << 16;
size_t g_split_from = size_t{1} << 21;
}  // namespace path_internal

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
  // The text is a list of JSON values one after another (a path that began with ".."), read
  // as the elements of an array; its Raw() is never asked for.
  bool lines = false;

  char first() const { return text.empty() ? '\0' : text[0]; }
  bool IsObject() const { return !lines && first() == '{'; }
  bool IsArray() const { return lines || first() == '['; }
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

// The column of s[offset], counting whole UTF-8 characters from 1.
size_t Utf8Column(std::string_view s, size_t offset) {
  size_t column = 1;
  for (size_t i = 0; i < offset && i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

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

// Why a bracket or a quote was never closed: where the closer was due, which one, and where
// the bracket or quote it closes stands.
struct Unclosed {
  size_t at = 0;
  char wanted = 0;
  size_t opened = 0;
};

// Index just past the bracket that closes the one at s[i] ('(', '[' or '{'), skipping quoted
// parts and escaped characters; npos when it is never closed, with the reason in *why.
size_t MatchingClose(std::string_view s, size_t i, Unclosed* why = nullptr) {
  std::vector<std::pair<char, size_t>> open;  // closer due, where its opener stands
  auto fail = [&](size_t at, char wanted, size_t opened) {
    if (why) *why = Unclosed{at, wanted, opened};
    return std::string_view::npos;
  };
  for (size_t j = i; j < s.size(); ++j) {
    char c = s[j];
    if (c == '\\') {
      ++j;
    } else if (c == '"') {
      size_t close = StringClose(s, j);
      if (close == std::string_view::npos) return fail(s.size(), '"', j);
      j = close;
    } else if (c == '(' || c == '[' || c == '{') {
      open.emplace_back(c == '(' ? ')' : c == '[' ? ']' : '}', j);
    } else if (c == ')' || c == ']' || c == '}') {
      if (open.empty()) return fail(j, 0, j);
      if (open.back().first != c) return fail(j, open.back().first, open.back().second);
      open.pop_back();
      if (open.empty()) return j + 1;
    }
  }
  if (open.empty()) return fail(s.size(), 0, s.size());
  return fail(s.size(), open.back().first, open.back().second);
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

enum class Step { kName, kCount, kMap, kQuery, kModifier, kMulti, kLiteral };

struct Component {
  Step step = Step::kName;
  std::string_view text;  // name, query condition, modifier name, multipath content or literal
  std::string_view arg;   // modifier option
  bool all = false;       // all-matches query; braces for a multipath
};

constexpr std::string_view kModifiers[] = {"this", "reverse", "keys",  "values", "flatten", "pretty",
                                           "ugly", "valid",   "join",  "tostr",  "fromstr", "group"};

bool IsModifier(std::string_view name) {
  return std::find(std::begin(kModifiers), std::end(kModifiers), name) != std::end(kModifiers);
}

// A place where a path breaks the syntax, while it is checked: where, what was expected, and
// the bracket or quote left open, if that is the trouble.
struct SyntaxError {
  const char* at = nullptr;
  std::string expected;
  const char* opened = nullptr;
};

bool Fail(SyntaxError* err, const char* at, std::string expected, const char* opened = nullptr) {
  if (err) *err = SyntaxError{at, std::move(expected), opened};
  return false;
}

bool Fail(SyntaxError* err, std::string_view s, const Unclosed& why) {
  if (why.wanted == 0) return Fail(err, s.data() + why.at, "no closing bracket here");
  if (why.wanted == '"') return Fail(err, s.data() + why.at, "'\"' to close the quote", s.data() + why.opened);
  return Fail(err, s.data() + why.at, std::string("'") + why.wanted + "' to close the '" + s[why.opened] + "'",
              s.data() + why.opened);
}

// Index just past the JSON value written at s[i] inside a path (a literal or a modifier's
// option), or npos when no valid JSON value stands there. A number or a word ends at the first
// byte that cannot continue it, so that a path may go on after it.
size_t ValueInPathEnd(std::string_view s, size_t i) {
  if (i >= s.size()) return std::string_view::npos;
  char c = s[i];
  size_t end = i;
  if (c == '{' || c == '[') {
    end = MatchingClose(s, i);
  } else if (c == '"') {
    size_t close = StringClose(s, i);
    end = close == std::string_view::npos ? close : close + 1;
  } else if (c >= 'a' && c <= 'z') {
    while (end < s.size() && s[end] >= 'a' && s[end] <= 'z') ++end;
  } else {
    while (end < s.size() && std::string_view("0123456789+-.eE").find(s[end]) != std::string_view::npos) ++end;
  }
  if (end == std::string_view::npos || end == i || !Valid(s.substr(i, end - i))) return std::string_view::npos;
  return end;
}

// Reads the component at the start of path; *sep is set to the index of the '.' or '|' after
// it, or path.size(). False when the path is malformed there, with the reason in *err.
bool ReadComponent(std::string_view path, Component* c, size_t* sep, SyntaxError* err = nullptr) {
  auto ends_component = [&](size_t k) { return k >= path.size() || path[k] == '.' || path[k] == '|'; };
  // The component read ends at k, where a separator or the end of the path must follow.
  auto ends_at = [&](size_t k, const char* what) {
    *sep = k;
    if (ends_component(k)) return true;
    return Fail(err, path.data() + k, std::string("'.', '|' or the end of the path after ") + what);
  };
  const char first = path.empty() ? '\0' : path[0];
  if (first == '@') {
    size_t k = 1;
    while (k < path.size() && path[k] != ':' && !ends_component(k)) ++k;
    std::string_view name = path.substr(1, k - 1);
    if (!IsModifier(name)) {
      std::string names;
      for (std::string_view m : kModifiers) names.append(names.empty() ? "" : ", ").append(m);
      return Fail(err, path.data() + 1, "a modifier name (" + names + ")");
    }
    c->step = Step::kModifier;
    c->text = name;
    if (k < path.size() && path[k] == ':') {
      size_t end = ValueInPathEnd(path, k + 1);
      if (end == std::string_view::npos) return Fail(err, path.data() + k + 1, "a JSON value as the modifier's option");
      c->arg = path.substr(k + 1, end - k - 1);
      k = end;
    }
    return ends_at(k, "the modifier");
  }
  if (first == '!') {
    size_t end = ValueInPathEnd(path, 1);
    if (end == std::string_view::npos) return Fail(err, path.data() + 1, "a JSON value after '!'");
    c->step = Step::kLiteral;
    c->text = path.substr(1, end - 1);
    return ends_at(end, "the literal");
  }
  if (first == '[' || first == '{') {
    Unclosed why;
    size_t end = MatchingClose(path, 0, &why);
    if (end == std::string_view::npos) return Fail(err, path, why);
    c->step = Step::kMulti;
    c->text = path.substr(1, end - 2);
    c->all = first == '{';
    return ends_at(end, "the multipath");
  }
  if (first == '#') {
    if (ends_component(1)) {
      c->step = (path.size() > 1 && path[1] == '.') ? Step::kMap : Step::kCount;
      c->text = path.substr(0, 1);
      *sep = 1;
      return true;
    }
    if (path[1] == '(' || path[1] == '[') {
      Unclosed why;
      size_t end = MatchingClose(path, 1, &why);
      if (end == std::string_view::npos) return Fail(err, path, why);
      c->step = Step::kQuery;
      c->text = path.substr(2, end - 3);
      if (end < path.size() && path[end] == '#') {
        c->all = true;
        ++end;
      }
      return ends_at(end, "the query");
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

// Whether a member's key token (quotes included, closed: a member's key always is) stands for
// the name once decoded; `backslash` tells whether the name holds one. An escape always makes
// a key's raw text longer than what it stands for, so a key no longer than the name is compared
// as it stands.
bool KeyHolds(std::string_view key, std::string_view name, bool backslash) {
  const size_t raw = key.size() - 2;
  const char* k = key.data() + 1;
  if (raw < name.size()) return false;
  if (raw == name.size()) {
    // Names are short: compared here rather than through a call.
    for (size_t i = 0; i < raw; ++i) {
      if (k[i] != name[i]) return false;
    }
    // The same bytes: a backslash among them would have been an escape, decoding shorter.
    return !backslash;
  }
  // Longer: only escapes could make it stand for the name, and a first byte that begins none
  // stands for itself.
  if (name.empty() || (k[0] != '\\' && k[0] != name[0])) return false;
  if (std::find(k, k + raw, '\\') == k + raw) return false;
  return Unescape(key) == name;
}

// A member name as a path writes it, with its escapes removed (kept in *decoded when it has
// any); *backslash tells whether the name holds one, as KeyHolds asks.
std::string_view MemberName(std::string_view written, std::string* decoded, bool* backslash) {
  *backslash = false;
  if (written.find('\\') == std::string_view::npos) return written;
  *decoded = RemoveEscapes(written);
  *backslash = decoded->find('\\') != std::string::npos;
  return *decoded;
}

// A member name or array index to look up, prepared once for all members it is tried on.
struct NameMatcher {
  bool pattern;
  std::string_view literal;  // the name itself, into the path or into unescaped
  bool backslash = false;    // whether the name holds one
  std::string_view raw;
  std::string unescaped;

  explicit NameMatcher(std::string_view text) : pattern(IsPattern(text)), raw(text) {
    if (!pattern) literal = MemberName(text, &unescaped, &backslash);
  }
  NameMatcher(const NameMatcher&) = delete;
  NameMatcher& operator=(const NameMatcher&) = delete;
  bool Matches(std::string_view key_token) const {
    if (!pattern) return KeyHolds(key_token, literal, backslash);
    std::string decoded;
    return MatchPattern(StringContent(key_token, &decoded), raw);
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

  bool exhausted = false;  // a Spend found the budget short

  // Takes n bytes from the budget; false when they are not there.
  bool Spend(size_t n) {
    if (n > budget) {
      budget = 0;
      exhausted = true;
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

class ArrayBuilder;

// The text of an array a plan maps: '[', the values with ',' between them, ']'. The buffer is
// kept from one array to the next; a copy starts with none of its own.
class MappedText {
 public:
  MappedText() = default;
  MappedText(const MappedText&) {}
  MappedText& operator=(const MappedText&) = delete;

  void Begin() {
    *Room(1) = '[';
    size_ = 1;
    spent_ = 0;
  }
  void Add(std::string_view v) {
    char* at = Room(v.size() + 1);
    const size_t comma = spent_ != 0 ? 1 : 0;
    *at = ',';  // written over by the first value
    std::memcpy(at + comma, v.data(), v.size());
    size_ += comma + v.size();
    spent_ += v.size() + 1;
  }
  std::string_view End() {
    *Room(1) = ']';
    return std::string_view(data_.get(), ++size_);
  }
  // What ArrayBuilder counts for the values added: each one and a separator.
  size_t spent() const { return spent_; }

 private:
  // Where n more bytes go: the buffer is reused for every value mapped, so it seldom grows.
  __attribute__((always_inline)) char* Room(size_t n) {
    if (__builtin_expect(capacity_ - size_ < n, 0)) Grow(n);
    return data_.get() + size_;
  }
  __attribute__((noinline)) void Grow(size_t n) {
    const size_t capacity = std::max(2 * capacity_, size_ + n + 64);
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t spent_ = 0;
};

// A path made only of member names (or array indexes) and '#' mappings, perhaps ending in a
// count (json.parties.#.name), read once and then followed on each of many values: no component
// is read again, no Result is made for the values passed on the way, and the arrays that inner
// mappings build are written straight into one buffer per level. It gives what Eval gives for
// the same path, value by value.
class Plan {
 public:
  // What the path gives on one value: nothing, a view of the value where it stands, or text the
  // plan built (a mapped array, a count), valid until the plan is next followed.
  struct Found {
    bool exists = false;
    bool built = false;
    std::string_view text;
  };

  // False when the path holds anything else (a pattern, a query, a modifier, a multipath, a
  // literal, a '|'), has more steps than a plan follows, or must be evaluated step by step
  // (while the values a built array is made of are traced, or too near the depth limit).
  bool Compile(std::string_view path, const Ctx& ctx);

  // The path on the value at v[0]; exact when v is the whole value, else v runs on past it.
  Found Follow(std::string_view v, bool exact, Ctx& ctx) {
    Found found;
    From(v, exact, 0, 0, ctx, &found);
    return found;
  }

  // Calls fn(start, end, found) for each element of the array whose '[' is at s[0] (s being
  // the array or running on past it), as WalkArray(s, 0, ...) gives them, with what Follow
  // finds on each, until fn returns false.
  template <class Fn>
  void FollowEach(std::string_view s, Ctx& ctx, Fn&& fn);

  // FollowEach with add(sink, start, end, found) for every element, adding what it keeps of
  // each to sink (and drawing nothing from ctx's budget for it): the second half of a large
  // array may be followed on a thread of its own into a Sink of its own (see Ahead), which is
  // then appended to `sink` with sink.Append.
  template <class Sink, class Add>
  void CollectEach(std::string_view s, Ctx& ctx, Sink& sink, const Add& add);

  // Where FollowFrom stopped: at the array's end (or the text's), because fn said so (or
  // `quit` was set), at the element boundary it was asked to stop at, or past `pause`.
  enum class Stop { kEnd, kAsked, kAt, kPaused };

  // Where a walk of elements stops besides the array's end, for the walks that two threads share.
  struct Leg {
    // The boundary that the other thread walks on from, once it has chosen one (npos until
    // then): stop just past the element that ends there; when an element ends past it
    // instead, *passed is set and the walk goes on to the end.
    const std::atomic<size_t>* at = nullptr;
    std::atomic<bool>* passed = nullptr;
    // Where this walk has got to, told after each element until `at` is chosen, for the
    // other thread to choose by.
    std::atomic<size_t>* reached = nullptr;
    // Stop just past the first element that ends here or later.
    size_t pause = std::string_view::npos;
    // Give up as soon as this is seen set.
    const std::atomic<bool>* quit = nullptr;
  };

  // FollowEach's walk from s[*j], a place between elements (just past '[', a comma or an
  // element), on to where `leg` says, with *j left there. Objects and arrays are read by one
  // forward walk through the text that finds what the plan asks for and where each element
  // ends together; an element that is not an object or array, or not JSON, has its end found
  // first and the plan followed on it.
  template <class Fn>
  Stop FollowFrom(std::string_view s, size_t* j, Ctx& ctx, Fn&& fn, Leg leg);

 private:
  static constexpr size_t kMaxSteps = 32;
  struct PlanStep {
    Step step = Step::kName;
    std::string name;  // the member name asked for, escapes removed; "#" for a mapping or a count
    bool backslash = false;       // whether the name holds one
    std::optional<size_t> index;  // the element asked for, on an array
    bool Matches(std::string_view key) const { return KeyHolds(key, name, backslash); }
    uint64_t word = 0;  // a name of up to 8 bytes, as they stand in memory
    // Matches for the key whose quotes are at open and close, in a text that ends at e.
    bool Holds(const char* open, const char* close, const char* e) const {
      const size_t raw = static_cast<size_t>(close - open - 1);
      if (raw != name.size()) {
        // Longer: only escapes could make it stand for the name (see KeyHolds).
        return raw > name.size() && !name.empty() && (open[1] == '\\' || open[1] == name[0]) &&
               Matches(std::string_view(open, raw + 2));
      }
      if (backslash) return false;
      if (raw <= 8 && e - open > 8) {
        // The key's bytes and those after it, as a word: the name's bytes, the rest masked.
        uint64_t bytes;
        std::memcpy(&bytes, open + 1, 8);
        uint64_t mask = raw == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * raw)) - 1;  // the first raw bytes
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        mask = raw == 0 ? 0 : ~uint64_t{0} << (8 * (8 - raw));
#endif
        return ((bytes ^ word) & mask) == 0;
      }
      return std::memcmp(open + 1, name.data(), raw) == 0;
    }
  };

  // Sets *out and returns true when the path gives a value on v. The fields are written one
  // by one: a Found put together on the stack and copied whole cost a stalled load per value.
  bool From(std::string_view v, bool exact, size_t i, size_t level, Ctx& ctx, Found* out);
  static bool Give(Found* out, bool built, std::string_view text) {
    out->exists = true;
    out->built = built;
    out->text = text;
    return true;
  }

  // From on the value at p, read in one walk with cur: just past the value, or nullptr when the
  // walk meets anything but JSON (or a backslash outside strings), where From and this walk
  // could read the text differently.
  const char* Walk(BlockCursor& cur, const char* p, size_t i, size_t level, Ctx& ctx, Found* out);

  std::vector<PlanStep> steps_;
  std::vector<std::string> built_;   // a buffer for each level of counting
  std::vector<MappedText> mapped_;  // and of mapping
};

// Reads the separator after an element or member value that ends at p: true with *p at the
// next one, false with *p just past the closer (or nullptr when neither follows in JSON).
__attribute__((always_inline)) inline bool NextItem(BlockCursor& cur, const char** p, char closer) {
  const char* const e = cur.end();
  const char* q = *p;
  if (q != e && (scan_internal::Class(*q) & scan_internal::kSpace) != 0) q = cur.SkipSpace(q);
  if (q != e && *q == ',') {
    ++q;
    if (q != e && (scan_internal::Class(*q) & scan_internal::kSpace) != 0) q = cur.SkipSpace(q);
    *p = q != e && (scan_internal::Class(*q) & scan_internal::kValueStart) != 0 ? q : nullptr;
    return *p != nullptr;
  }
  *p = q != e && *q == closer ? q + 1 : nullptr;
  return false;
}

const char* Plan::Walk(BlockCursor& cur, const char* p, size_t i, size_t level, Ctx& ctx, Found* out) {
  const char* const e = cur.end();
  if (i == steps_.size()) {
    const char* end = cur.ValueEnd(p);
    if (end != nullptr) Give(out, false, std::string_view(p, static_cast<size_t>(end - p)));
    return end;
  }
  const PlanStep& s = steps_[i];
  if (*p == '{') {
    // On an object every step looks for a member: '#' is an ordinary member name there. The
    // members of compact text ("key":value,) are read with no white space to skip.
    const char* q = p + 1;
    if (q != e && *q != '"') {
      q = cur.SkipSpace(q);
      if (q != e && *q == '}') return q + 1;
    }
    // The quotes of the 64 bytes from `base` on, read once for the few members that stand there.
    const char* base = q;
    uint64_t quotes = cur.QuotesAhead(q);
    const auto quote_from = [&](const char* from) -> const char* {
      const size_t offset = static_cast<size_t>(from - base);
      if (offset < 64) {
        const uint64_t m = quotes & (~uint64_t{0} << offset);
        if (m != 0) return base + __builtin_ctzll(m);
      }
      base = from;
      quotes = cur.QuotesAhead(from);
      return quotes != 0 ? from + __builtin_ctzll(quotes) : cur.QuoteFrom(from);
    };
    for (;;) {
      if (q == e || *q != '"') return nullptr;
      const char* close = quote_from(q + 1);
      if (close == nullptr) return nullptr;
      const char* v = close + 1;
      if (v != e && *v != ':') v = cur.SkipSpace(v);
      if (v == e || *v != ':') return nullptr;
      ++v;
      if (v != e && (scan_internal::Class(*v) & scan_internal::kValueStart) == 0) v = cur.SkipSpace(v);
      if (v == e || (scan_internal::Class(*v) & scan_internal::kValueStart) == 0) return nullptr;
      const char* end;
      if (s.Holds(q, close, e)) {
        if (i + 1 == steps_.size()) {
          // The last step: the member's value is what the path gives.
          end = cur.ValueEnd(v);
          if (end == nullptr) return nullptr;
          Give(out, false, std::string_view(v, static_cast<size_t>(end - v)));
          return cur.Close(end, 1);
        }
        end = Walk(cur, v, i + 1, level, ctx, out);
        // The first member that gives a value is the one: the rest of the object is passed over.
        if (end != nullptr && out->exists) return cur.Close(end, 1);
      } else if (*v == '"') {
        end = quote_from(v + 1);
        if (end != nullptr) ++end;
      } else {
        end = cur.ValueEnd(v);
      }
      if (end == nullptr || end == e) return nullptr;
      if (*end == ',' && end + 1 != e && end[1] == '"') {
        q = end + 1;
        continue;
      }
      q = end;
      if (!NextItem(cur, &q, '}')) return q;
    }
  }
  if (*p != '[') return cur.ValueEnd(p);
  // The elements of the array, each read by `each` (which returns its end); the array's end.
  const auto elements = [&](auto&& each) -> const char* {
    const char* q = cur.SkipSpace(p + 1);
    if (q == e) return nullptr;
    if (*q == ']') return q + 1;
    for (;;) {
      if ((scan_internal::Class(*q) & scan_internal::kValueStart) == 0) return nullptr;
      q = each(q);
      if (q == nullptr) return nullptr;
      if (!NextItem(cur, &q, ']')) return q;
    }
  };
  switch (s.step) {
    case Step::kName: {
      if (!s.index) return cur.Close(p, 0);
      size_t n = 0;
      bool stop = false;
      const char* end = elements([&](const char* q) -> const char* {
        if (stop) return cur.ValueEnd(q);
        if (n++ < *s.index) return cur.ValueEnd(q);
        const char* value_end = Walk(cur, q, i + 1, level, ctx, out);
        stop = true;
        return value_end;
      });
      return end;
    }
    case Step::kCount: {
      size_t n = 0;
      const char* end = elements([&](const char* q) {
        ++n;
        return cur.ValueEnd(q);
      });
      if (end == nullptr) return nullptr;
      built_[level] = std::to_string(n);
      Give(out, true, built_[level]);
      return end;
    }
    case Step::kMap: {
      MappedText& text = mapped_[level];
      text.Begin();
      Found f;
      const char* end = elements([&](const char* q) {
        f.exists = false;
        const char* value_end = Walk(cur, q, i + 1, level + 1, ctx, &f);
        if (value_end != nullptr && f.exists) text.Add(f.text);
        return value_end;
      });
      if (end == nullptr) return nullptr;
      if (!ctx.Spend(text.spent() + 2)) return end;
      Give(out, true, text.End());
      return end;
    }
    default: return nullptr;
  }
}

bool Plan::Compile(std::string_view path, const Ctx& ctx) {
  if (!path_internal::g_plans || tracing_sources || path.empty()) return false;
  while (true) {
    Component c;
    size_t sep = 0;
    if (steps_.size() == kMaxSteps || !ReadComponent(path, &c, &sep)) return false;
    PlanStep s;
    s.step = c.step;
    if (c.step == Step::kName) {
      if (IsPattern(c.text)) return false;
      s.index = base::ParseIndex(c.text);
      std::string decoded;
      s.name = MemberName(c.text, &decoded, &s.backslash);
    } else if (c.step == Step::kMap || c.step == Step::kCount) {
      s.name = "#";
    } else {
      return false;
    }
    if (s.name.size() <= 8) std::memcpy(&s.word, s.name.data(), s.name.size());
    steps_.push_back(std::move(s));
    if (sep >= path.size()) break;
    if (path[sep] != '.' || sep + 1 == path.size()) return false;
    path.remove_prefix(sep + 1);
  }
  // Eval would take one level of depth for each step and one for the value reached.
  if (static_cast<size_t>(ctx.depth) + steps_.size() + 1 >= static_cast<size_t>(kMaxDepth)) return false;
  built_.resize(steps_.size());
  mapped_.resize(steps_.size());
  return true;
}

bool Plan::From(std::string_view v, bool exact, size_t i, size_t level, Ctx& ctx, Found* out) {
  // The positions walks hand over are within v: the views below are made without checks.
  const auto from = [v](size_t start, size_t end) { return std::string_view(v.data() + start, end - start); };
  if (i == steps_.size()) return Give(out, false, exact ? v : from(0, ValueEnd(v, 0)));
  const PlanStep& s = steps_[i];
  const char first = v.empty() ? '\0' : v[0];
  bool found = false;
  if (first == '{') {
    // On an object every step looks for a member: '#' is an ordinary member name there.
    WalkObject(v, 0, [&](std::string_view key, size_t start) {
      if (!s.Matches(key)) return true;
      found = From(from(start, v.size()), false, i + 1, level, ctx, out);
      return !found;
    });
    return found;
  }
  if (first != '[') return false;
  switch (s.step) {
    case Step::kName: {
      if (!s.index) return false;
      size_t n = 0;
      WalkArray(v, 0, [&](size_t start) {
        if (n++ < *s.index) return true;
        found = From(from(start, v.size()), false, i + 1, level, ctx, out);
        return false;
      });
      return found;
    }
    case Step::kCount: {
      size_t n = 0;
      WalkArray(v, 0, [&](size_t, size_t) {
        ++n;
        return true;
      });
      built_[level] = std::to_string(n);
      return Give(out, true, built_[level]);
    }
    case Step::kMap: {
      MappedText& text = mapped_[level];
      text.Begin();
      Found f;
      WalkArray(v, 0, [&](size_t start, size_t end) {
        if (From(from(start, end), true, i + 1, level + 1, ctx, &f)) text.Add(f.text);
        return true;
      });
      if (!ctx.Spend(text.spent() + 2)) return false;
      return Give(out, true, text.End());
    }
    default: return false;
  }
}

// Parts of a value being built, kept in blocks that never move, so that a growing list copies
// nothing; the first few parts are kept in place, and past the first small blocks each one is
// a whole huge page, so that a list of hundreds of thousands of parts costs a handful of page
// faults.
template <class T>
class PartList {
 public:
  PartList() = default;
  PartList(PartList&& other) noexcept
      : blocks_(std::move(other.blocks_)), next_(other.next_), left_(other.left_), size_(other.size_) {
    if (!blocks_.empty() && blocks_[0] == other.first_) {
      std::copy(std::begin(other.first_), std::end(other.first_), first_);
      if (blocks_.size() == 1) next_ = first_ + (other.next_ - other.first_);
      blocks_[0] = first_;
    }
    other.blocks_.clear();
    other.next_ = nullptr;
    other.left_ = other.size_ = 0;
  }
  PartList(const PartList&) = delete;
  PartList& operator=(const PartList&) = delete;
  PartList& operator=(PartList&&) = delete;
  ~PartList() {
    for (size_t b = 1; b < blocks_.size(); ++b) std::free(blocks_[b]);
  }

  size_t size() const { return size_; }
  T& back() { return next_[-1]; }
  void push_back(const T& part) {
    if (left_ == 0) Grow();
    *next_++ = part;
    --left_;
    ++size_;
  }
  // Calls fn(part, following) for each part in order until fn returns false, `following` being
  // the part `ahead` places further (nullptr near the end), so that fn can ask for what it
  // points at early.
  template <class Fn>
  bool ForEach(size_t ahead, Fn&& fn) const {
    size_t index = 0;
    for (size_t b = 0; b < blocks_.size(); ++b) {
      const size_t n = std::min(BlockSize(b), size_ - index);
      for (size_t k = 0; k < n; ++k, ++index) {
        const T* following = nullptr;
        if (k + ahead < n) {
          following = &blocks_[b][k + ahead];
        } else if (index + ahead < size_) {
          following = &blocks_[b + 1][k + ahead - n];
        }
        if (!fn(blocks_[b][k], following)) return false;
      }
    }
    return true;
  }

 private:
  static constexpr size_t kFirst = 8;
  static constexpr size_t kHugePage = size_t{2} << 20;
  static constexpr size_t kLargest = kHugePage / sizeof(T);
  // 8 parts in place, then 64, then 4096, then a huge page's worth each.
  static size_t BlockSize(size_t b) { return b == 0 ? kFirst : b == 1 ? 64 : b == 2 ? 4096 : kLargest; }
  void Grow() {
    const size_t n = BlockSize(blocks_.size());
    void* block = first_;
    if (n == kLargest) {
      block = std::aligned_alloc(kHugePage, kHugePage);
      if (block != nullptr) madvise(block, kHugePage, MADV_HUGEPAGE);
    } else if (!blocks_.empty()) {
      block = std::malloc(n * sizeof(T));
    }
    if (block == nullptr) throw std::bad_alloc();
    blocks_.push_back(static_cast<T*>(block));
    next_ = static_cast<T*>(block);
    left_ = n;
  }

  T first_[kFirst];
  std::vector<T*> blocks_;
  T* next_ = nullptr;
  size_t left_ = 0;
  size_t size_ = 0;
};

// The text of the values a built array copies aside, in blocks that never move, so that each
// part points at its value from the start and nothing is copied again as the array grows. In a
// block every value follows a comma: values copied one after another are one piece of the
// array's text. Past the first small blocks each one is a whole huge page.
class AsideText {
 public:
  AsideText() = default;
  AsideText(AsideText&& other) noexcept
      : blocks_(std::move(other.blocks_)), next_(other.next_), left_(other.left_) {
    other.blocks_.clear();
    other.next_ = nullptr;
    other.left_ = 0;
  }
  AsideText(const AsideText&) = delete;
  AsideText& operator=(const AsideText&) = delete;
  AsideText& operator=(AsideText&&) = delete;
  ~AsideText() {
    for (char* block : blocks_) std::free(block);
  }

  // Room for a value of `size` bytes, after a comma; where the value is to be written.
  // *follows tells whether it comes right after the value placed before, in the same block.
  char* Place(size_t size, bool* follows) {
    *follows = left_ >= size + 1 && next_ != nullptr;
    if (!*follows) Grow(size + 1);
    *next_ = ',';
    char* at = next_ + 1;
    next_ += size + 1;
    left_ -= size + 1;
    return at;
  }

 private:
  static constexpr size_t kHugePage = size_t{2} << 20;
  void Grow(size_t need) {
    const size_t b = blocks_.size();
    const size_t n = b == 0 ? 256 : b == 1 ? 4096 : b == 2 ? 65536 : kHugePage;
    void* block = nullptr;
    if (need > n) {
      block = std::malloc(need);  // a value larger than a block has one of its own
    } else if (n == kHugePage) {
      block = std::aligned_alloc(kHugePage, kHugePage);
      if (block != nullptr) madvise(block, kHugePage, MADV_HUGEPAGE);
    } else {
      block = std::malloc(n);
    }
    if (block == nullptr) throw std::bad_alloc();
    blocks_.push_back(static_cast<char*>(block));
    next_ = static_cast<char*>(block);
    left_ = std::max(n, need);
  }

  std::vector<char*> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

// A part of a built array: the text of a value where it stands in the source, or of values
// copied aside one after another.
struct Part {
  const char* data;
  size_t size;
};

// The text of a built array as pieces: '[', the parts with ',' between them, ']'.
class BuiltPieces final : public ArrayPieces {
 public:
  BuiltPieces(PartList<Part>&& parts, std::vector<AsideText>&& aside, size_t size)
      : parts_(std::move(parts)), aside_(std::move(aside)), size_(size) {}

  size_t size() const override { return size_; }
  bool ForEachRun(const std::function<bool(std::string_view)>& fn, bool copying) const override {
    if (!fn("[")) return false;
    bool first = true;
    const bool whole = parts_.ForEach(copying ? kPrefetchParts : 0, [&](const Part& part, const Part* following) {
      // The parts lie anywhere in a text much larger than the caches: each is asked for well
      // before it is copied, so that many are on their way from memory at once. Every line of
      // its first 4 KB is asked for: a whole matched element spans several, which the hardware
      // would otherwise fetch only once the copy has missed on the first ones.
      if (copying && following != nullptr) {
        const char* line = following->data;
        const char* const last = following->data + std::min<size_t>(following->size, 4096);
        for (; line < last; line += 64) __builtin_prefetch(line);
      }
      if (!first && !fn(",")) return false;
      first = false;
      return fn(std::string_view(part.data, part.size));
    });
    return whole && fn("]");
  }

 private:
  static constexpr size_t kPrefetchParts = 16;
  PartList<Part> parts_;
  std::vector<AsideText> aside_;
  size_t size_;
};

template <class Fn>
Plan::Stop Plan::FollowFrom(std::string_view s, size_t* at_j, Ctx& ctx, Fn&& fn, Leg leg) {
  const char* const b = s.data();
  size_t& j = *at_j;
  // The cursor reads the classes of the bytes from where it was made; after an element the
  // walk gave up on, a new one is made at the next element, so that text that is not JSON in
  // one element leaves the walk of the others as it was.
  std::optional<BlockCursor> cur;
  ChildEnds ends(s, true);
  const auto quit = [&] { return leg.quit != nullptr && leg.quit->load(std::memory_order_relaxed); };
  // The boundary, asked for until the other thread has chosen it and kept from then on: its
  // thread writes next to it all the time.
  size_t at = std::string_view::npos;
  for (;;) {
    j = SkipSpace(s, j);
    if (j >= s.size()) return Stop::kEnd;
    const char c = s[j];
    if (c == ']' || c == '}' || c == ':') return Stop::kEnd;
    if (c == ',') {
      ++j;
      continue;
    }
    const char* walked = nullptr;
    if (c == '{' || c == '[') {
      if (!cur) {
        cur.emplace(s, j);
        cur->QuitWhen(leg.quit);
      }
      Found f;
      const size_t budget = ctx.budget;
      walked = Walk(*cur, b + j, 0, 0, ctx, &f);
      if (walked != nullptr) {
        if (!fn(j, static_cast<size_t>(walked - b), f)) return Stop::kAsked;
      } else {
        ctx.budget = budget;
        cur.reset();
      }
    }
    size_t end = walked == nullptr ? 0 : static_cast<size_t>(walked - b);
    if (walked == nullptr) {
      // Read as WalkArray reads it: its end first, then the plan on it.
      if (quit()) return Stop::kAsked;
      end = ChildEnd(s, j, ends);
      if (!fn(j, end, Follow(s.substr(j, end - j), true, ctx))) return Stop::kAsked;
    }
    j = end;
    if (quit()) return Stop::kAsked;
    if (leg.at != nullptr) {
      if (at == std::string_view::npos) {
        leg.reached->store(j, std::memory_order_relaxed);
        at = leg.at->load(std::memory_order_relaxed);
      }
      if (j >= at) {
        if (j == at) return Stop::kAt;
        leg.at = nullptr;
        leg.passed->store(true, std::memory_order_relaxed);
      }
    }
    if (j >= leg.pause) return Stop::kPaused;
  }
}

// Collects the JSON texts of values into a new array. Texts that stand in the source are kept
// as views; a value the path built is copied aside at once, so that its own buffer goes back to
// the allocator while the array grows. A large array is handed on as its pieces, its text put
// together only if asked for; a small one is copied once into a buffer of the final size.
class ArrayBuilder {
 public:
  // A view whose text may not outlive the path's evaluation: the array is put together.
  void Add(std::string_view raw) {
    deferrable_ = false;
    AddPart(raw.data(), raw.size());
  }
  void Add(Result r) {
    if (tracing_sources) {
      // The values are kept whole, so that the array can tell what it was made of.
      AddPart(r.Raw().data(), r.Raw().size());
      owners_.push_back(std::move(r));
    } else if (r.Pieces() != nullptr) {
      r.Pieces()->CopyTo(Place(r.Pieces()->size()));
    } else if (r.owner()) {
      AddAside(r.Raw());
    } else {
      AddPart(r.Raw().data(), r.Raw().size());
    }
  }
  // A value a plan found: a view that stands in the source text, or text to copy aside. Small
  // values are copied aside too, while they are in the caches: written out later, the array is
  // then read in few long runs rather than from one place of the source per value.
  void Add(const Plan::Found& f, bool copy) {
    if (copy || f.built || f.text.size() <= kCopiedAside) return AddAside(f.text);
    AddPart(f.text.data(), f.text.size());
  }
  // A value that stands in the text a path reads, as Add(Result) takes it: a view, or a copy
  // aside when the text is built (`owned`).
  void AddSource(std::string_view raw, bool owned) {
    if (owned) return AddAside(raw);
    AddPart(raw.data(), raw.size());
  }
  // The values of another array added after these ones (the builder of the second half of the
  // same array, built on another thread).
  void Append(ArrayBuilder&& other) {
    other.parts_.ForEach(0, [&](const Part& part, const Part*) {
      parts_.push_back(part);
      return true;
    });
    size_ += other.size_;
    aside_last_ = false;
    deferrable_ = deferrable_ && other.deferrable_;
    adopted_.push_back(std::move(other.aside_));
    for (AsideText& a : other.adopted_) adopted_.push_back(std::move(a));
  }
  Result Done(Ctx& ctx) {
    if (!ctx.Spend(size_ + 2)) return Result();
    const size_t count = parts_.size();
    const size_t size = count == 0 ? 2 : size_ + 1;
    adopted_.push_back(std::move(aside_));
    auto pieces = std::make_shared<BuiltPieces>(std::move(parts_), std::move(adopted_), size);
    if (deferrable_ && !tracing_sources && size >= kDeferFrom) return Result::Deferred(std::move(pieces));
    std::string out = pieces->Text();
    if (tracing_sources && owners_.size() == count) {
      return Result::Built(std::move(out), std::move(owners_));
    }
    return Result::Owned(std::move(out));
  }

 private:
  // Below this size an array's text is put together at once: handing on pieces saves nothing.
  static constexpr size_t kDeferFrom = size_t{1} << 16;
  static constexpr size_t kCopiedAside = 64;
  void AddPart(const char* data, size_t size) {
    parts_.push_back(Part{data, size});
    size_ += size + 1;
    aside_last_ = false;
  }
  // Where a value of `size` bytes copied aside is to be written. A value copied right after the
  // one before it, a comma apart, joins that one's part: the array's text is there already.
  char* Place(size_t size) {
    bool follows = false;
    char* at = aside_.Place(size, &follows);
    if (follows && aside_last_) {
      parts_.back().size += size + 1;
      size_ += size + 1;
    } else {
      AddPart(at, size);
    }
    aside_last_ = true;
    return at;
  }
  void AddAside(std::string_view value) { std::memcpy(Place(value.size()), value.data(), value.size()); }

  PartList<Part> parts_;
  AsideText aside_;
  std::vector<AsideText> adopted_;  // the aside text of arrays appended
  bool aside_last_ = false;         // the last part is values copied aside
  bool deferrable_ = true;
  std::vector<Result> owners_;
  size_t size_ = 0;
};

// Where to guess the boundary: an element that begins as the first one (at s[first]) does (its
// bytes up to the first ':'), found from the middle of the text after `from` on, after a closing
// bracket and a comma. npos when none stands within the next few megabytes.
size_t GuessBoundary(std::string_view s, size_t first, size_t from) {
  const std::string_view prefix = ElementShape(s, first);
  if (prefix.empty()) return std::string_view::npos;
  return PlaceBefore(s, first, from + (s.size() - std::min(from, s.size())) / 2, prefix);
}

// The second half of a large array followed on a thread of its own, from an element boundary
// guessed in the middle of what the first walk has still to read when the thread starts (a new
// thread may wait a few milliseconds for a processor: the halves are then still even). What it
// finds is kept in order and taken only once the first walk arrives at that very boundary: a
// guess that was wrong (a boundary of something else, a place inside a string) costs the other
// thread's time and nothing else.
template <class Sink>
class Ahead {
 public:
  // Starts a thread that chooses the boundary after `reached`, where the first walk has got to
  // (at() is npos until then, and stays so when none is found), and follows `plan` from there
  // on, calling add(sink(), start, end, found) for each element as Plan::CollectEach does. The
  // array's first element stands at s[first].
  template <class Add>
  Ahead(const Plan& plan, std::string_view s, size_t first, const std::atomic<size_t>* reached, const Ctx& ctx,
        const Add& add)
      : plan_(plan), budget_(ctx.budget) {
    thread_ = std::thread([this, s, first, reached, ctx, &add] {
      Ctx own = ctx;
      try {
        size_t j = GuessBoundary(s, first, reached->load(std::memory_order_relaxed));
        at_.store(j, std::memory_order_relaxed);
        if (j == std::string_view::npos) return;
        Plan::Leg leg;
        leg.quit = &stop_;
        plan_.FollowFrom(
            s, &j, own,
            [&](size_t start, size_t end, const Plan::Found& f) {
              add(sink_, start, end, f);
              return true;
            },
            leg);
      } catch (...) {
        error_ = std::current_exception();
      }
      spent_ = budget_ - own.budget;
      exhausted_ = own.exhausted;
    });
  }
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;
  ~Ahead() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
  }

  const std::atomic<size_t>* at() const { return &at_; }
  // Set when the first half's walk went past the boundary: the thread gives up.
  std::atomic<bool>* passed() { return &stop_; }

  // Waits for the thread; true when what it collected is what a walk on from the boundary with
  // `budget` left would collect (its own budget was never short, nor more than `budget`
  // spent), then in sink().
  bool Finish(size_t budget) {
    thread_.join();
    if (error_) std::rethrow_exception(error_);
    return !exhausted_ && spent_ <= budget;
  }
  Sink& sink() { return sink_; }
  size_t spent() const { return spent_; }

 private:
  Plan plan_;
  std::atomic<size_t> at_{std::string_view::npos};
  const size_t budget_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  Sink sink_;
  std::exception_ptr error_;
  size_t spent_ = 0;
  bool exhausted_ = false;
};

template <class Fn>
void Plan::FollowEach(std::string_view s, Ctx& ctx, Fn&& fn) {
  size_t j = 1;
  FollowFrom(s, &j, ctx, fn, Leg());
}

template <class Sink, class Add>
void Plan::CollectEach(std::string_view s, Ctx& ctx, Sink& sink, const Add& add) {
  const auto into = [&](size_t start, size_t end, const Found& f) {
    add(sink, start, end, f);
    return true;
  };
  size_t j = 1;
  Leg leg;
  const bool two = s.size() >= path_internal::g_split_from && std::thread::hardware_concurrency() >= 2;
  // The text may run far past the array: its first elements are walked before a second thread
  // is thought of, so that a small array never starts one.
  if (two) leg.pause = 1 + path_internal::g_split_from / 32;
  if (FollowFrom(s, &j, ctx, into, leg) != Stop::kPaused) return;
  // On a cache line of its own, as it is written after every element while the other thread
  // starts.
  struct alignas(64) Reached {
    std::atomic<size_t> at;
  } reached{{j}};
  std::optional<Ahead<Sink>> ahead;
  const size_t first = SkipSpace(s, 1);
  try {
    // Elements that give no shape to look for (not objects) leave no boundary to guess.
    if (!ElementShape(s, first).empty()) ahead.emplace(*this, s, first, &reached.at, ctx, add);
  } catch (const std::system_error&) {
    ahead.reset();  // no thread to be had: the whole array is walked here
  }
  leg = Leg();
  if (ahead) {
    leg.at = ahead->at();
    leg.passed = ahead->passed();
    leg.reached = &reached.at;
  }
  if (FollowFrom(s, &j, ctx, into, leg) != Stop::kAt) return;
  if (!ahead->Finish(ctx.budget)) {
    FollowFrom(s, &j, ctx, into, Leg());
    return;
  }
  sink.Append(std::move(ahead->sink()));
  ctx.budget -= ahead->spent();
}

Result JoinArray(const std::vector<std::string_view>& parts, Ctx& ctx) {
  ArrayBuilder built;
  for (std::string_view p : parts) built.Add(p);
  return built.Done(ctx);
}

// Walks a list of JSON values one after another, calling fn as WalkArray does. Bytes that
// cannot begin a value are passed over up to the end of their line.
template <class Fn>
void WalkLines(std::string_view s, Fn&& fn) {
  ChildEnds ends(s, !std::is_invocable_v<Fn&, size_t>);
  size_t j = 0;
  for (;;) {
    j = SkipSpace(s, j);
    if (j >= s.size()) return;
    if (!IsValueStart(s[j])) {
      j = s.find('\n', j);
      if (j == std::string_view::npos) return;
      continue;
    }
    if constexpr (std::is_invocable_v<Fn&, size_t>) {
      if (!fn(j)) return;
      j = ChildEnd(s, j, ends);
    } else {
      size_t end = ChildEnd(s, j, ends);
      if (!fn(j, end)) return;
      j = end;
    }
  }
}

// Walks the elements of an array, or the values of a list, with fn as WalkArray takes it.
template <class Fn>
void ForEachElement(const Node& n, Fn&& fn) {
  if (n.lines) {
    WalkLines(n.text, fn);
  } else {
    WalkArray(n.text, 0, fn);
  }
}

// The values of a list gathered into one array, for the steps that need an array's JSON text.
Result ListAsArray(const Node& list, Ctx& ctx) {
  ArrayBuilder built;
  WalkLines(list.text, [&](size_t start, size_t end) {
    built.Add(Child(list, start, end).ToResult());
    return true;
  });
  return built.Done(ctx);
}

// Applies the first part of path (up to a top-level '|') to every element that for_each
// yields, and the part after the '|' to the array of the results.
// Whether an array is read by one forward walk when a plan is followed on its elements: a
// large one, where the walk's classes of the bytes pay for themselves.
bool WalkedWhole(const Node& array) {
  return path_internal::g_plans && !array.lines && array.text.size() >= path_internal::g_walk_from;
}

// `array`, when given, is the array whose elements for_each yields.
template <class ForEach>
Result MapElements(ForEach&& for_each, std::string_view path, Ctx& ctx, const Node* array = nullptr) {
  size_t pipe = FindTopLevel(path, '|');
  std::string_view each = path.substr(0, pipe);
  ArrayBuilder built;
  Plan plan;
  const bool planned = plan.Compile(each, ctx);
  if (planned && array != nullptr && WalkedWhole(*array)) {
    const bool copy = array->owner != nullptr;
    plan.CollectEach(array->text, ctx, built, [copy](ArrayBuilder& into, size_t, size_t, const Plan::Found& f) {
      if (f.exists) into.Add(f, copy);
    });
  } else if (planned) {
    for_each([&](const Node& e) {
      const Plan::Found f = plan.Follow(e.text, e.exact, ctx);
      if (f.exists) built.Add(f, e.owner != nullptr);
    });
  } else {
    for_each([&](const Node& e) {
      Result r = Eval(e, each, ctx);
      if (r.Exists()) built.Add(std::move(r));
    });
  }
  Result mapped = built.Done(ctx);
  if (!mapped.Exists()) return mapped;
  if (pipe == std::string_view::npos) return mapped;
  return Eval(NodeOf(mapped), path.substr(pipe + 1), ctx);
}

// The number of elements of an array, or of values of a list.
size_t CountElements(const Node& array, Ctx& ctx) {
  struct Count {
    size_t n = 0;
    void Append(Count&& other) { n += other.n; }
  } count;
  if (WalkedWhole(array)) {
    // A plan of no steps finds each element itself.
    Plan().CollectEach(array.text, ctx, count, [](Count& c, size_t, size_t, const Plan::Found&) { ++c.n; });
    return count.n;
  }
  ForEachElement(array, [&](size_t, size_t) {
    ++count.n;
    return true;
  });
  return count.n;
}

std::vector<Node> Elements(const Node& array) {
  std::vector<Node> out;
  ForEachElement(array, [&](size_t start, size_t end) {
    out.push_back(Child(array, start, end));
    return true;
  });
  return out;
}

enum class Op { kNone, kEq, kNe, kLt, kLe, kGt, kGe, kLike, kNotLike };

// A query value written ~true, ~false, ~null or ~*: compared with the element's truth.
enum class Truth { kNone, kTrue, kFalse, kNull, kAny };

struct Condition {
  std::string_view path;
  Op op = Op::kNone;
  std::string_view written;  // the value as written, quotes included
  std::string value;         // the value, unquoted and unescaped
  double number = 0;         // the value read as a number; 0 when it does not read as one
  size_t lead = 0;           // the value's PatternLead
  Truth truth = Truth::kNone;
};

Truth TruthOf(std::string_view written) {
  if (written == "~true") return Truth::kTrue;
  if (written == "~false") return Truth::kFalse;
  if (written == "~null") return Truth::kNull;
  if (written == "~*") return Truth::kAny;
  return Truth::kNone;
}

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
    cond.written = Trim(text.substr(j + len));
    if (!cond.written.empty() && cond.written[0] == '"') {
      cond.value = Unescape(cond.written.substr(0, StringEnd(cond.written, 0)));
    } else {
      cond.value = std::string(cond.written);
      cond.truth = TruthOf(cond.written);
    }
    cond.number = ReadNumber(cond.value).value_or(0);
    cond.lead = PatternLead(cond.value);
    return cond;
  }
  cond.path = Trim(text);
  return cond;
}

// The truth of a value: true, numbers other than zero and the strings "true" and "1" are true;
// everything else is false.
bool Truthy(const Result& v) {
  switch (v.kind()) {
    case Kind::kTrue: return true;
    case Kind::kNumber: return ReadNumber(v.Raw()).value_or(0) != 0;
    case Kind::kString: {
      std::string s = Unescape(v.Raw());
      return s == "true" || s == "1";
    }
    default: return false;
  }
}

// Whether v (possibly missing) is what a ~ value asks for.
bool HasTruth(const Result& v, Truth truth) {
  switch (truth) {
    case Truth::kAny: return v.Exists();
    case Truth::kNull: return !v.Exists() || v.kind() == Kind::kNull;
    case Truth::kTrue: return v.Exists() && Truthy(v);
    case Truth::kFalse: return !v.Exists() || !Truthy(v);
    case Truth::kNone: break;
  }
  return false;
}

template <class T>
bool Ordered(Op op, const T& a, const T& b) {
  switch (op) {
    case Op::kEq: return a == b;
    case Op::kNe: return a != b;
    case Op::kLt: return a < b;
    case Op::kLe: return a <= b;
    case Op::kGt: return a > b;
    case Op::kGe: return a >= b;
    default: return false;
  }
}

// Whether the string whose JSON text is `raw` surely differs from the pattern's literal start:
// those first bytes stand for themselves (no backslash among them) and are not the pattern's.
bool LeadDiffers(std::string_view raw, const Condition& cond) {
  if (cond.lead == 0 || raw.size() < cond.lead + 2) return false;
  const char* content = raw.data() + 1;
  return std::memcmp(content, cond.value.data(), cond.lead) != 0 && std::memchr(content, '\\', cond.lead) == nullptr;
}

bool Compare(const Result& v, const Condition& cond) {
  switch (v.kind()) {
    case Kind::kString: {
      // Most strings a pattern is tried on differ from its literal start at once, which needs
      // no decoding to tell.
      if ((cond.op == Op::kLike || cond.op == Op::kNotLike) && LeadDiffers(v.Raw(), cond)) {
        return cond.op == Op::kNotLike;
      }
      // Most strings hold no escape: their text between the quotes is their value.
      std::string decoded;
      const std::string_view s = StringContent(v.Raw(), &decoded);
      if (cond.op == Op::kLike) return MatchPattern(s, cond.value, cond.lead);
      if (cond.op == Op::kNotLike) return !MatchPattern(s, cond.value, cond.lead);
      return Ordered(cond.op, s, std::string_view(cond.value));
    }
    case Kind::kNumber: return Ordered(cond.op, ReadNumber(v.Raw()).value_or(0), cond.number);
    case Kind::kTrue:
      return (cond.op == Op::kEq && cond.value == "true") || (cond.op == Op::kNe && cond.value != "true") ||
             (cond.op == Op::kGt && cond.value == "false") || cond.op == Op::kGe;
    case Kind::kFalse:
      return (cond.op == Op::kEq && cond.value == "false") || (cond.op == Op::kNe && cond.value != "false") ||
             (cond.op == Op::kLt && cond.value == "true") || cond.op == Op::kLe;
    default: return false;
  }
}

// Whether v, what the condition's path gives on an element, meets the condition.
bool Meets(const Result& v, const Condition& cond) {
  if (cond.op == Op::kNone) return v.Exists();
  if (cond.truth != Truth::kNone) {
    if (cond.op == Op::kEq) return HasTruth(v, cond.truth);
    if (cond.op == Op::kNe) return !HasTruth(v, cond.truth);
    return false;
  }
  return v.Exists() && Compare(v, cond);
}

// Meets for what a plan found on an element, seen where it stands.
bool MeetsFound(const Plan::Found& f, const Condition& cond) {
  return Meets(f.exists ? Result::View(f.text) : Result(), cond);
}

// Whether the element meets the condition; `plan`, when given, is the condition's path made
// ready to follow.
bool Satisfies(const Node& element, const Condition& cond, Plan* plan, Ctx& ctx) {
  Result v;
  if (cond.path.empty()) {
    if (!element.IsContainer()) v = element.ToResult();
  } else if (element.IsContainer() && plan != nullptr) {
    // Only compared here, never kept: a view of what the plan found will do.
    const Plan::Found f = plan->Follow(element.text, element.exact, ctx);
    if (f.exists) v = Result::View(f.text);
  } else if (element.IsContainer()) {
    v = Eval(element, cond.path, ctx);
  }
  return Meets(v, cond);
}

// Calls fn(element) for each element of the array that meets the condition, until fn returns
// false.
template <class Fn>
void ForEachSatisfying(const Node& array, const Condition& cond, Plan* plan, Ctx& ctx, Fn&& fn) {
  if (plan != nullptr && WalkedWhole(array)) {
    plan->FollowEach(array.text, ctx, [&](size_t start, size_t end, const Plan::Found& f) {
      return !MeetsFound(f, cond) || fn(Child(array, start, end));
    });
    return;
  }
  ForEachElement(array, [&](size_t start, size_t end) {
    Node e = Child(array, start, end);
    return !Satisfies(e, cond, plan, ctx) || fn(e);
  });
}

Result Query(const Node& array, const Component& c, std::string_view rest, char sep, Ctx& ctx) {
  Condition cond = ParseCondition(c.text);
  Plan compiled;
  Plan* plan = compiled.Compile(cond.path, ctx) ? &compiled : nullptr;
  if (!c.all) {
    Result found;
    ForEachSatisfying(array, cond, plan, ctx, [&](const Node& e) {
      found = Eval(e, rest, ctx);
      return false;
    });
    return found;
  }
  auto matching = [&](auto&& fn) {
    ForEachSatisfying(array, cond, plan, ctx, [&](const Node& e) {
      fn(e);
      return true;
    });
  };
  if (sep == '.') return MapElements(matching, rest, ctx);
  ArrayBuilder built;
  if (plan != nullptr && WalkedWhole(array)) {
    plan->CollectEach(array.text, ctx, built, [&](ArrayBuilder& into, size_t start, size_t end, const Plan::Found& f) {
      if (MeetsFound(f, cond)) {
        into.AddSource(array.text.substr(start, end - start), array.owner != nullptr);
      }
    });
  } else {
    matching([&](const Node& e) { built.Add(e.ToResult()); });
  }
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

// The value of a member of a modifier's option, or no value.
Result Option(std::string_view arg, std::string_view name) {
  if (arg.empty() || arg[0] != '{') return Result();
  return Get(arg, name);
}

// The indented layout with the options indent, prefix, width and sortKeys, without the final
// line break.
Result Pretty(std::string_view raw, std::string_view arg, Ctx& ctx) {
  IndentOptions options;
  Result indent = Option(arg, "indent"), prefix = Option(arg, "prefix"), width = Option(arg, "width");
  if (indent.Exists() && indent.kind() == Kind::kString) options.indent = indent.String();
  if (prefix.Exists() && prefix.kind() == Kind::kString) options.prefix = prefix.String();
  if (width.Exists() && width.kind() == Kind::kNumber) {
    double w = ReadNumber(width.Raw()).value_or(80);
    options.width = w <= 0 ? 0 : w >= 1e9 ? size_t{1000000000} : static_cast<size_t>(w);
  }
  std::string sorted;
  // Members are put in order of their names in valid JSON; other text is laid out as it stands.
  if (Option(arg, "sortKeys").kind() == Kind::kTrue && AppendSortedMembers(raw, kMaxDepth, &sorted)) raw = sorted;
  // Every level of nesting repeats the indentation and the prefix on each of its lines.
  if (!ctx.Spend((options.indent.size() + options.prefix.size()) * raw.size())) return Result();
  std::string text = Indent(raw, options);
  if (text.empty()) return Result();
  text.pop_back();
  return Built(std::move(text), ctx);
}

// The members of the objects in an array as one object: a name that comes again keeps its
// first place and takes its last value, or, when preserving, every member is kept in order.
// Elements that are not objects are passed over.
Result Join(const Node& array, bool preserve, Ctx& ctx) {
  struct Member {
    std::string_view key, value;
  };
  std::vector<Member> members;
  std::unordered_map<std::string, size_t> place;
  ForEachElement(array, [&](size_t start, size_t end) {
    std::string_view element = array.text.substr(start, end - start);
    if (element.empty() || element[0] != '{') return true;
    WalkObject(element, 0, [&](std::string_view key, size_t s, size_t e) {
      std::string_view value = element.substr(s, e - s);
      if (!preserve) {
        auto [it, fresh] = place.emplace(Unescape(key), members.size());
        if (!fresh) {
          members[it->second].value = value;
          return true;
        }
      }
      members.push_back(Member{key, value});
      return true;
    });
    return true;
  });
  std::string out = "{";
  for (const Member& m : members) {
    if (out.size() > 1) out.push_back(',');
    out.append(m.key).append(":").append(m.value);
  }
  out.push_back('}');
  return Built(std::move(out), ctx);
}

// An object of arrays as an array of objects: object i holds, for each member that is an
// array with an element i, that member's name and element i.
Result Group(std::string_view object, Ctx& ctx) {
  std::vector<std::string> rows;
  size_t size = 0;
  WalkObject(object, 0, [&](std::string_view key, size_t s, size_t e) {
    std::string_view value = object.substr(s, e - s);
    if (value.empty() || value[0] != '[') return true;
    size_t i = 0;
    WalkArray(value, 0, [&](size_t es, size_t ee) {
      if (i == rows.size()) rows.emplace_back();
      std::string& row = rows[i++];
      row.push_back(row.empty() ? '{' : ',');
      row.append(key).append(":").append(value.substr(es, ee - es));
      size += key.size() + (ee - es) + 2;
      return true;
    });
    return size <= ctx.budget;
  });
  std::string out = "[";
  for (std::string& row : rows) {
    if (out.size() > 1) out.push_back(',');
    out.append(row).push_back('}');
  }
  out.push_back(']');
  return Built(std::move(out), ctx);
}

// A string holding one JSON value as that value; no value for anything else.
Result FromString(const Node& cur, Ctx& ctx) {
  if (cur.first() != '"') return Result();
  std::string text = Unescape(cur.Raw());
  size_t start = 0;
  size_t end = FirstValueEnd(text, &start);
  if (end == std::string_view::npos || !Valid(text)) return Result();
  return Built(text.substr(start, end - start), ctx);
}

Result Modify(const Node& cur, const Component& c, Ctx& ctx) {
  std::string_view name = c.text;
  std::string_view raw = cur.Raw();
  if (name == "this") return cur.ToResult();
  if (name == "valid") return Valid(raw) ? cur.ToResult() : Result();
  if (name == "ugly") return Built(Ugly(raw), ctx);
  if (name == "pretty") return Pretty(raw, c.arg, ctx);
  if (name == "tostr") return Built(EncodeString(raw), ctx);
  if (name == "fromstr") return FromString(cur, ctx);
  if (name == "join") {
    if (cur.IsObject()) return cur.ToResult();
    return cur.IsArray() ? Join(cur, Option(c.arg, "preserve").kind() == Kind::kTrue, ctx) : Result();
  }
  if (name == "group") return cur.IsObject() ? Group(raw, ctx) : Result();
  if (name == "flatten") {
    if (!cur.IsArray()) return cur.ToResult();
    return Flatten(raw, Option(c.arg, "deep").kind() == Kind::kTrue, ctx);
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

// Name under which a multipath in braces files the value of a path without an explicit name:
// its last component, or a literal's value as text.
std::string LastName(std::string_view path) {
  if (!path.empty() && path[0] == '!') {
    std::string_view literal = path.substr(1, ValueInPathEnd(path, 1) - 1);
    return literal.empty() || literal[0] != '"' ? std::string(literal) : Unescape(literal);
  }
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

// One member of a multipath: its explicit name in braces (a quoted name and a colon) and its path.
struct Member {
  bool named = false;
  std::string_view name;  // the quoted name, quotes included
  std::string_view path;
};

// Splits a multipath's member text; false when a quoted name is not closed or not followed by
// a colon and a path.
bool ReadMember(std::string_view part, bool braces, Member* m, SyntaxError* err = nullptr) {
  m->path = part;
  if (!braces || part.empty() || part[0] != '"') return true;
  size_t close = StringClose(part, 0);
  if (close == std::string_view::npos) return Fail(err, part.data() + part.size(), "'\"' to close the quote", part.data());
  m->named = true;
  m->name = part.substr(0, close + 1);
  std::string_view after = Trim(part.substr(close + 1));
  if (after.empty() || after[0] != ':') return Fail(err, after.data(), "':' after the member name");
  m->path = Trim(after.substr(1));
  if (m->path.empty()) return Fail(err, after.data() + 1, "a path after ':'");
  return true;
}

// Calls fn with each non-empty member of a multipath's text, trimmed.
template <class Fn>
bool ForEachMember(std::string_view content, Fn&& fn) {
  while (true) {
    size_t comma = FindTopLevel(content, ',');
    std::string_view part = Trim(content.substr(0, comma));
    if (!part.empty() && !fn(part)) return false;
    if (comma == std::string_view::npos) return true;
    content.remove_prefix(comma + 1);
  }
}

Result Multi(const Node& cur, const Component& c, Ctx& ctx) {
  std::string out(1, c.all ? '{' : '[');
  bool within_budget = ForEachMember(c.text, [&](std::string_view part) {
    Member m;
    if (!ReadMember(part, c.all, &m)) return true;
    Result r = Eval(cur, m.path, ctx);
    if (!r.Exists()) return true;
    std::string name;
    if (c.all) name = m.named ? Unescape(m.name) : LastName(m.path);
    if (!ctx.Spend(r.Raw().size() + name.size() + 8)) return false;
    if (out.size() > 1) out.push_back(',');
    if (c.all) {
      AppendText(name, &out);
      out.push_back(':');
    }
    out.append(r.Raw());
    return true;
  });
  if (!within_budget) return Result();
  out.push_back(c.all ? '}' : ']');
  return Result::Owned(std::move(out));
}

Result Eval(const Node& cur, std::string_view path, Ctx& ctx) {
  if (ctx.depth >= kMaxDepth) return Result();
  DepthGuard guard(ctx);
  if (path.empty()) return cur.lines ? ListAsArray(cur, ctx) : cur.ToResult();
  Component c;
  size_t sep_at = 0;
  if (!ReadComponent(path, &c, &sep_at)) return Result();
  char sep = sep_at < path.size() ? path[sep_at] : '\0';
  std::string_view rest = sep_at < path.size() ? path.substr(sep_at + 1) : std::string_view();
  if (sep_at < path.size() && rest.empty()) return Result();  // a path may not end in '.' or '|'

  // On an object, '#' is an ordinary member name.
  if ((c.step == Step::kCount || c.step == Step::kMap) && cur.IsObject()) c.step = Step::kName;

  // A list is walked in place by names, counts, mappings and queries; other steps work on it
  // as one array.
  if (cur.lines && (c.step == Step::kModifier || c.step == Step::kMulti)) {
    Result all = ListAsArray(cur, ctx);
    return all.Exists() ? Eval(NodeOf(all), path, ctx) : all;
  }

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
        ForEachElement(cur, [&](size_t start) {
          if (i++ < *index) return true;
          found = Eval(Tail(cur, start), rest, ctx);
          return false;
        });
      }
      return found;
    }
    case Step::kCount: {
      if (!cur.IsArray()) return Result();
      const size_t n = CountElements(cur, ctx);
      Result count = Result::Owned(std::to_string(n));
      return rest.empty() ? count : Eval(NodeOf(count), rest, ctx);
    }
    case Step::kMap:
      if (!cur.IsArray()) return Result();
      return MapElements(
          [&](auto&& fn) {
            ForEachElement(cur, [&](size_t start, size_t end) {
              fn(Child(cur, start, end));
              return true;
            });
          },
          rest, ctx, &cur);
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
      return rest.empty() || !r.Exists() ? r : Eval(NodeOf(r), rest, ctx);
    }
    case Step::kLiteral: {
      Result r = Built(std::string(c.text), ctx);
      return rest.empty() || !r.Exists() ? r : Eval(NodeOf(r), rest, ctx);
    }
  }
  return Result();
}

Ctx ContextFor(std::string_view text) { return Ctx{0, kBudgetPerByte * text.size() + kBudgetBase}; }

bool CheckAt(std::string_view path, int depth, SyntaxError* err);

bool CheckCondition(std::string_view text, int depth, SyntaxError* err) {
  Condition cond = ParseCondition(text);
  if (!CheckAt(cond.path, depth + 1, err)) return false;
  if (cond.op == Op::kNone) return true;
  std::string_view v = cond.written;
  if (!v.empty() && v[0] == '"') {
    size_t close = StringClose(v, 0);
    if (close == std::string_view::npos) return Fail(err, v.data() + v.size(), "'\"' to close the quote", v.data());
    if (close + 1 < v.size()) return Fail(err, v.data() + close + 1, "the end of the query after the quoted value");
  } else if (!v.empty() && v[0] == '~' && cond.truth == Truth::kNone) {
    return Fail(err, v.data(), "~true, ~false, ~null or ~*");
  }
  return true;
}

bool CheckAt(std::string_view path, int depth, SyntaxError* err) {
  if (depth > kMaxDepth) return Fail(err, path.data(), "at most 400 levels of queries and multipaths inside each other");
  while (!path.empty()) {
    Component c;
    size_t sep = 0;
    if (!ReadComponent(path, &c, &sep, err)) return false;
    if (c.step == Step::kQuery && !CheckCondition(c.text, depth, err)) return false;
    if (c.step == Step::kMulti) {
      bool ok = ForEachMember(c.text, [&](std::string_view part) {
        Member m;
        return ReadMember(part, c.all, &m, err) && CheckAt(m.path, depth + 1, err);
      });
      if (!ok) return false;
    }
    if (sep >= path.size()) return true;
    char separator = path[sep];
    path.remove_prefix(sep + 1);
    if (path.empty()) return Fail(err, path.data(), std::string("a path after '") + separator + "'");
  }
  return true;
}

// Where the rest of a path that begins with ".." starts, or npos when it does not begin so.
size_t ListPathRest(std::string_view path) {
  if (path.substr(0, 2) != "..") return std::string_view::npos;
  return path.size() > 2 && path[2] == '|' ? 3 : 2;
}

}  // namespace

std::string PathError::Describe(std::string_view path) const {
  return "column " + std::to_string(Utf8Column(path, offset)) + ": expected " + expected;
}

std::optional<PathError> CheckPath(std::string_view path) {
  SyntaxError err;
  size_t rest = ListPathRest(path);
  bool ok;
  if (rest == 3 && path.size() == 3) {
    ok = Fail(&err, path.data() + 3, "a path after '|'");
  } else {
    ok = CheckAt(rest == std::string_view::npos ? path : path.substr(rest), 0, &err);
  }
  if (ok) return std::nullopt;
  PathError e{static_cast<size_t>(err.at - path.data()), std::move(err.expected)};
  if (err.opened) e.expected += " at column " + std::to_string(Utf8Column(path, err.opened - path.data()));
  return e;
}

Result Get(std::string_view json, std::string_view path) {
  if (CheckPath(path)) return Result();
  Ctx ctx = ContextFor(json);
  size_t rest = ListPathRest(path);
  if (rest != std::string_view::npos) return Eval(Node{json, true, nullptr, true}, path.substr(rest), ctx);
  size_t start = json.find_first_of("{[");
  if (start == std::string_view::npos) return Result();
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
  if (!value.Exists() || CheckPath(path)) return Result();
  Ctx ctx = ContextFor(value.Raw());
  return Eval(NodeOf(value), path, ctx);
}

}  // namespace json
