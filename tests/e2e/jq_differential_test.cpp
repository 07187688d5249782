// `batchfile find` against jq as an outside oracle, with no hand-written expectations: random
// documents (nested objects and arrays, escapes, numbers in many notations, non-ASCII text) and
// random paths of the forms that jq can say plainly, each path translated into a jq filter that
// yields nothing where the path finds nothing. Both programs read the same file.
//
// Where the two print differently by design the values are compared instead of the texts:
// tvane prints a string without quotes and null as nothing, and keeps numbers and containers as
// the file writes them, while jq writes numbers its own way; so every number, object and array
// that tvane prints is parsed by jq and compared with jq's own compact form of its result.
//
// TVANE_JQ_SEED (a number, or "random") and TVANE_JQ_CASES (default 300) set the run;
// fuzz/jq_differential.sh runs it long with a random seed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "e2e.h"
#include "json/encode.h"
#include "json/path.h"
#include "json/reencode.h"

namespace {

using testsupport::Sandbox;

// A generated JSON value, kept as a tree so that paths can be made that find things in it.
struct Value {
  enum Kind { kScalar, kObject, kArray } kind = kScalar;
  std::string text;  // a scalar's JSON text
  std::vector<std::pair<std::string, Value>> members;
  std::vector<Value> elements;
};

class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  size_t Below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(engine_); }
  bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[Below(v.size())];
  }

 private:
  std::mt19937_64 engine_;
};

// Member names: plain, with the characters the path syntax gives a meaning (escaped in paths),
// non-ASCII, and digits, which name members on objects.
const std::vector<std::string> kNames = {
    "id",     "name", "book",  "page", "n",    "x",     "tags", "parties", "a.b",  "sp ace", "é",
    "ключ",   "q\"t", "b\\s",  "*st",  "?q",   "#",     "a|b",  "@at",     "!bang", "[sq]", "{br}",
    "(p)",    "e=q",  "l<t",   "pc%",  "t~l",  "c,m",   "0",    "12",      "日本",  "x\ty"};

// Strings, written in the file with some of their characters escaped.
const std::vector<std::string> kStrings = {"plain", "SMITH", "smith", "O\"BRIEN", "tab\there", "line\nbreak",
                                           "ünï", "😀 emoji", "日本語", "", "back\\slash", "1.5", "true",
                                           "1", "zz", "a b", "Z", "10", "-3"};

// Numbers as a file may write them.
const std::vector<std::string> kNumbers = {"0",    "-0",   "12",   "-7",    "3.25",  "1e3",   "1E-2",
                                           "-2.5e+1", "12345678901234567890", "0.1", "1.0", "400", "401",
                                           "1.5", "10", "-3", "2"};

std::string JsonString(std::string_view s, Random& rnd) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::string_view ch = s.substr(i, len);
    i += len;
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.append(ch);
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '\t') {
      out.append(rnd.Chance(50) ? "\\t" : "\\u0009");
    } else if (len == 2 && rnd.Chance(50)) {
      // A two-byte character as a \u escape.
      unsigned cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(ch[1]) & 0x3F);
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", cp);
      out.append(buf);
    } else if (len == 1 && c >= 'a' && c <= 'z' && rnd.Chance(5)) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04X", c);
      out.append(buf);
    } else {
      out.append(ch);
    }
  }
  return out + "\"";
}

Value Scalar(Random& rnd) {
  Value v;
  switch (rnd.Below(6)) {
    case 0:
    case 1: v.text = JsonString(rnd.Pick(kStrings), rnd); break;
    case 2:
    case 3: v.text = rnd.Pick(kNumbers); break;
    case 4: v.text = rnd.Chance(50) ? "true" : "false"; break;
    default: v.text = "null"; break;
  }
  return v;
}

Value Generate(Random& rnd, int depth, bool object = false) {
  int roll = static_cast<int>(rnd.Below(10));
  if (!object && (depth >= 4 || roll < 4)) return Scalar(rnd);
  Value v;
  if (object || roll < 7) {
    v.kind = Value::kObject;
    std::vector<std::string> names = kNames;
    size_t n = rnd.Below(depth == 0 ? 7 : 5) + (depth == 0 ? 3 : 0);
    for (size_t i = 0; i < n && !names.empty(); ++i) {
      size_t k = rnd.Below(names.size());
      v.members.emplace_back(names[k], Generate(rnd, depth + 1));
      names.erase(names.begin() + static_cast<long>(k));
    }
  } else {
    v.kind = Value::kArray;
    size_t n = rnd.Below(6);
    // Arrays of records, as batch files hold them, or of anything.
    bool records = rnd.Chance(50);
    for (size_t i = 0; i < n; ++i) v.elements.push_back(records ? Generate(rnd, depth + 1, true) : Generate(rnd, depth + 1));
  }
  return v;
}

std::string Space(Random& rnd) { return rnd.Chance(70) ? "" : rnd.Pick(std::vector<std::string>{" ", "\n  ", "\t"}); }

std::string Write(const Value& v, Random& rnd) {
  if (v.kind == Value::kScalar) return v.text;
  std::string out(1, v.kind == Value::kObject ? '{' : '[');
  size_t n = v.kind == Value::kObject ? v.members.size() : v.elements.size();
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ",";
    out += Space(rnd);
    if (v.kind == Value::kObject) {
      out += JsonString(v.members[i].first, rnd) + Space(rnd) + ":" + Space(rnd) + Write(v.members[i].second, rnd);
    } else {
      out += Write(v.elements[i], rnd);
    }
    out += Space(rnd);
  }
  return out + (v.kind == Value::kObject ? '}' : ']');
}

// A member name as a path component: every character the syntax gives a meaning escaped.
std::string Component(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (std::string_view(".*?|\\@!#[]{}()=<>%~,\"").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string JqString(std::string_view s) { return json::EncodeString(s); }

// A number as a jq literal.
std::string JqNumber(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string text(buf, ec == std::errc() ? end : buf);
  return "(" + (text.empty() ? std::string("0") : text) + ")";
}

// The value of a query value that reads as a decimal number as a whole; nothing otherwise.
// strtod must take every character, and only digits, signs, points and exponents may stand
// (so that "nan", "inf" and hexadecimal, which strtod would read, do not).
std::optional<double> AsNumber(const std::string& s) {
  if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return d;
}

// Helpers of every jq program: each yields nothing where tvane's path finds nothing.
constexpr const char* kJqPrelude =
    "def m($k): if type == \"object\" and has($k) then .[$k] else empty end;"
    "def ix($i): if type == \"array\" and $i < length then .[$i] else empty end;"
    "def cnt: if type == \"array\" then length elif type == \"object\" and has(\"#\") then .[\"#\"] else empty end;"
    "def plain: if type == \"object\" or type == \"array\" then empty else . end;"
    "def rev: if type == \"array\" then reverse elif type == \"object\" then (to_entries | reverse | from_entries) "
    "else . end;"
    "def ks: if type == \"object\" then keys_unsorted else empty end;"
    "def vs: if type == \"object\" then [.[]] elif type == \"array\" then . else empty end;"
    "def flat1: if type == \"array\" then [.[] | if type == \"array\" then .[] else . end] else . end;"
    "def flatall: if type == \"array\" then flatten else . end;";

// One generated path and the jq filter that means the same.
struct PathPair {
  std::string path;
  std::string jq;
};

class PathMaker {
 public:
  explicit PathMaker(Random& rnd) : rnd_(rnd) {}

  // A path over v: segments of dot-separated components joined by '|'.
  PathPair Make(const Value& v) {
    PathPair p;
    std::vector<const Value*> at = {&v};
    size_t segments = 1 + (rnd_.Chance(25) ? 1 : 0);
    for (size_t s = 0; s < segments; ++s) {
      if (s) {
        p.path += "|";
        p.jq += " | ";
      }
      Chain(at, 1 + rnd_.Below(4), &p, /*in_map=*/false);
      // After a segment the shape is known only when it stayed on one value.
      if (at.empty()) break;
    }
    return p;
  }

 private:
  // Appends up to n components; `at` holds the values the path may be at (for choosing names),
  // and is emptied when what follows cannot be predicted.
  void Chain(std::vector<const Value*>& at, size_t n, PathPair* p, bool in_map) {
    for (size_t i = 0; i < n; ++i) {
      bool first = i == 0;
      std::string dot = first ? "" : ".";
      std::string pipe = first ? "" : " | ";
      const Value* cur = at.empty() ? nullptr : at[rnd_.Below(at.size())];
      int roll = static_cast<int>(rnd_.Below(100));
      if (cur && cur->kind == Value::kObject && !cur->members.empty() && roll < 70) {
        const auto& member = cur->members[rnd_.Below(cur->members.size())];
        std::string name = rnd_.Chance(5) ? "missing" : member.first;
        p->path += dot + Component(name);
        p->jq += pipe + "m(" + JqString(name) + ")";
        Next(at, name);
        continue;
      }
      if (cur && cur->kind == Value::kArray && roll < 30) {
        size_t index = rnd_.Below(cur->elements.size() + 1);
        p->path += dot + std::to_string(index);
        p->jq += pipe + "ix(" + std::to_string(index) + ")";
        Next(at, std::to_string(index));
        continue;
      }
      if (cur && cur->kind == Value::kArray && roll < 75 && !in_map) {
        if (rnd_.Chance(15)) {
          p->path += dot + "#";
          p->jq += pipe + "cnt";
          at.clear();
          return;
        }
        if (roll < 50) {
          // Mapping: the rest of the chain applies to every element.
          p->path += dot + "#.";
          std::vector<const Value*> elements;
          for (const Value& e : cur->elements) elements.push_back(&e);
          PathPair sub;
          Chain(elements, 1 + rnd_.Below(3), &sub, true);
          p->path += sub.path;
          p->jq += pipe + "(if type == \"array\" then [.[] | " + sub.jq + "] else empty end)";
          at.clear();
          return;
        }
        Query(*cur, dot, pipe, at, p, in_map);
        if (at.empty()) return;
        continue;
      }
      if (roll < 90 || in_map) {
        // A modifier.
        static const std::vector<std::pair<std::string, std::string>> kMods = {
            {"@reverse", "rev"},        {"@keys", "ks"},          {"@values", "vs"},
            {"@flatten", "flat1"},      {"@flatten:{\"deep\":true}", "flatall"}, {"@this", "."}};
        const auto& mod = rnd_.Pick(kMods);
        p->path += dot + mod.first;
        p->jq += pipe + mod.second;
        at.clear();
        return;
      }
      p->path += dot + "nothing";
      p->jq += pipe + "m(\"nothing\")";
      at.clear();
      return;
    }
  }

  // The values found by name (or index) in each of at.
  static void Next(std::vector<const Value*>& at, const std::string& name) {
    std::vector<const Value*> next;
    for (const Value* v : at) {
      if (v->kind == Value::kObject) {
        for (const auto& m : v->members) {
          if (m.first == name) next.push_back(&m.second);
        }
      } else if (v->kind == Value::kArray && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        size_t i = std::stoul(name);
        if (i < v->elements.size()) next.push_back(&v->elements[i]);
      }
    }
    at = std::move(next);
  }

  // A query over the array cur: a first match or all matches, with a condition made from a
  // value some element holds (or a made-up one).
  void Query(const Value& cur, const std::string& dot, const std::string& pipe, std::vector<const Value*>& at,
             PathPair* p, bool in_map) {
    // The condition's path: empty (the element itself) or one or two names from an element.
    std::string cpath, cjq = "plain";
    std::vector<const Value*> inside;
    for (const Value& e : cur.elements) inside.push_back(&e);
    size_t depth = rnd_.Below(3);
    std::vector<std::string> names;
    for (size_t d = 0; d < depth; ++d) {
      const Value* e = inside.empty() ? nullptr : inside[rnd_.Below(inside.size())];
      if (!e || e->kind != Value::kObject || e->members.empty()) break;
      std::string name = e->members[rnd_.Below(e->members.size())].first;
      names.push_back(name);
      Next(inside, name);
    }
    if (!names.empty()) {
      cjq.clear();
      for (const std::string& name : names) {
        cpath += (cpath.empty() ? "" : ".") + Component(name);
        cjq += (cjq.empty() ? "" : " | ") + std::string("m(") + JqString(name) + ")";
      }
    }
    // The value: one found there, or a made-up one; written bare when it can be.
    std::string value;
    const Value* found = inside.empty() ? nullptr : inside[rnd_.Below(inside.size())];
    if (found && found->kind == Value::kScalar && found->text != "null" && rnd_.Chance(80)) {
      value = found->text[0] == '"' ? json::Get("[" + found->text + "]", "0").String() : found->text;
    } else {
      value = rnd_.Chance(50) ? rnd_.Pick(kStrings) : rnd_.Pick(kNumbers);
    }
    bool bare = !value.empty() && value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.+-") ==
                                      std::string::npos;
    std::string written = bare && rnd_.Chance(70) ? value : json::EncodeString(value);
    static const std::vector<std::string> kOps = {"==", "=", "!=", "<", "<=", ">", ">="};
    const std::string& op = rnd_.Pick(kOps);
    std::string jop = op == "=" ? "==" : op;
    std::optional<double> number = AsNumber(value);
    bool is_true = value == "true", is_false = value == "false";
    auto word = [](bool b) { return b ? std::string("true") : std::string("false"); };
    std::string on_true = op == "==" || op == "=" ? word(is_true) : op == "!=" ? word(!is_true) : op == ">" ? word(is_false) : word(op == ">=");
    std::string on_false = op == "==" || op == "=" ? word(is_false) : op == "!=" ? word(!is_false) : op == "<" ? word(is_true) : word(op == "<=");
    std::string cond = "first(" + cjq + ") as $v | if ($v | type) == \"string\" then $v " + jop + " " + JqString(value) +
                       " elif ($v | type) == \"number\" then $v " + jop + " " + JqNumber(number.value_or(0)) +
                       " elif $v == true then " + on_true + " elif $v == false then " + on_false + " else false end";
    bool all = rnd_.Chance(60);
    p->path += dot + "#(" + cpath + op + written + ")" + (all ? "#" : "");
    // What may follow: more path on the match (or on every match), or nothing.
    std::vector<const Value*> matched;
    for (const Value& e : cur.elements) matched.push_back(&e);
    PathPair sub;
    if (!in_map && rnd_.Chance(50)) {
      Chain(matched, 1 + rnd_.Below(2), &sub, all);
    }
    std::string select = "select(" + cond + ")";
    if (all) {
      p->jq += pipe + "(if type == \"array\" then [.[] | " + select + (sub.path.empty() ? "" : " | " + sub.jq) +
               "] else empty end)";
    } else {
      p->jq += pipe + "(if type == \"array\" then first(.[] | " + select + ")" +
               (sub.path.empty() ? "" : " | " + sub.jq) + " else empty end)";
    }
    if (!sub.path.empty()) p->path += "." + sub.path;
    if (all || !sub.path.empty()) {
      at.clear();
    } else {
      at = std::move(matched);  // the match is one of the elements
    }
  }

  Random& rnd_;
};

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

uint64_t Seed() {
  const char* s = std::getenv("TVANE_JQ_SEED");
  if (s && std::string(s) == "random") return std::random_device{}();
  return s ? std::strtoull(s, nullptr, 10) : 19;
}

size_t Cases() {
  const char* s = std::getenv("TVANE_JQ_CASES");
  return s ? std::strtoull(s, nullptr, 10) : 300;
}

// Lines of text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(JqDifferential, FindAgreesWithJq) {
  const std::string jq = FindProgram("jq");
  ASSERT_NE(jq, "") << "jq is not installed; scripts/install-deps installs it";
  const uint64_t seed = Seed();
  const size_t cases = Cases();
  constexpr size_t kPathsPerDocument = 10;
  SCOPED_TRACE("TVANE_JQ_SEED=" + std::to_string(seed) + " TVANE_JQ_CASES=" + std::to_string(cases));
  Random rnd(seed);
  Sandbox box;
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
  size_t failures = 0, compared = 0, found = 0;

  for (size_t done = 0; done < cases && failures < 10;) {
    const Value tree = Generate(rnd, 0, true);
    const std::string doc = Write(tree, rnd);
    ASSERT_TRUE(json::Valid(doc)) << doc;
    ASSERT_TRUE(Sandbox::WriteFile(box.work_dir() / "doc.json", doc));
    PathMaker maker(rnd);
    std::vector<PathPair> paths;
    for (size_t k = 0; k < kPathsPerDocument && done < cases; ++k, ++done) paths.push_back(maker.Make(tree));

    // jq: one line per path, null when it yields nothing, else the type and the value (a
    // string's text, any other value's compact JSON).
    std::string program = kJqPrelude;
    for (size_t i = 0; i < paths.size(); ++i) {
      program += (i ? ", " : "") + std::string("([") + paths[i].jq +
                 "] | if length == 0 then null else (.[0] | [type, (if type == \"string\" then . else tojson end)]) end)";
    }
    auto j = testsupport::RunProgram(jq, {"-c", program, "doc.json"}, env, box.work_dir());
    ASSERT_EQ(j.status, 0) << j.err << "\n" << program;
    std::vector<std::string> expected = Lines(j.out);
    ASSERT_EQ(expected.size(), paths.size()) << j.out;

    // tvane: the text after "PATH: ", or nothing.
    std::vector<std::optional<std::string>> got(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      auto r = box.Run({"batchfile", "find", "doc.json", paths[i].path});
      std::string body = e2e::Body(r);
      ASSERT_EQ(r.status, 0) << paths[i].path << "\n" << r.err;
      if (body.empty()) continue;
      std::string head = paths[i].path + ": ";
      ASSERT_TRUE(body.rfind(head, 0) == 0 && body.back() == '\n') << body;
      got[i] = body.substr(head.size(), body.size() - head.size() - 1);
    }

    // Numbers, objects and arrays that tvane printed, as jq writes them.
    std::vector<size_t> canon_of(paths.size(), SIZE_MAX);
    std::string to_canon;
    size_t n_canon = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
      std::string type = json::Get(expected[i], "0").String();
      if (got[i] && (type == "number" || type == "object" || type == "array") && json::Valid(*got[i])) {
        canon_of[i] = n_canon++;
        to_canon += *got[i] + "\n";
      }
    }
    std::vector<std::string> canon;
    if (n_canon) {
      auto c = testsupport::RunProgram(jq, {"-c", "."}, env, box.work_dir(), to_canon);
      ASSERT_EQ(c.status, 0) << c.err;
      canon = Lines(c.out);
      ASSERT_EQ(canon.size(), n_canon);
    }

    for (size_t i = 0; i < paths.size(); ++i) {
      ++compared;
      bool ok;
      std::string want;
      if (expected[i] == "null") {
        ok = !got[i].has_value();
        want = "nothing";
      } else {
        ++found;
        std::string type = json::Get(expected[i], "0").String();
        want = json::Get(expected[i], "1").String();
        if (!got[i]) {
          ok = false;
        } else if (type == "string" || type == "boolean") {
          ok = *got[i] == want;
        } else if (type == "null") {
          ok = got[i]->empty();
        } else {
          ok = canon_of[i] != SIZE_MAX && canon[canon_of[i]] == want;
        }
      }
      if (!ok) {
        ++failures;
        ADD_FAILURE() << "path:  " << paths[i].path << "\njq:    " << paths[i].jq << "\ntvane: "
                      << (got[i] ? *got[i] : std::string("nothing")) << "\njq says: " << expected[i]
                      << "\ndocument: " << doc;
      }
    }
  }
  EXPECT_EQ(failures, 0u);
  // The paths are made to find things: most of them should.
  EXPECT_GT(found * 3, compared) << found << " of " << compared << " paths found a value";
  std::cout << "jq differential: seed " << seed << ", " << compared << " paths, " << found << " found a value\n";
}

}  // namespace
