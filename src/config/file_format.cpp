#include "config/file_format.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "base/text.h"

namespace config {
namespace {

using base::LowerAscii;
using base::Trim;
using base::UpperAscii;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Reads the quoted string that starts at text[*pos] and moves past its closing quote. With
// `escapes`, backslash escapes are decoded (an unknown one stands for its character);
// without, the text between the quotes is taken as it is.
bool ReadQuoted(std::string_view text, size_t* pos, bool escapes, std::string* out) {
  const char quote = text[*pos];
  size_t end = *pos + 1;
  while (end < text.size() && text[end] != quote) end += escapes && text[end] == '\\' ? 2 : 1;
  if (end >= text.size()) return false;
  const std::string_view body = text.substr(*pos + 1, end - *pos - 1);
  *pos = end + 1;
  if (!escapes) {
    out->append(body);
    return true;
  }
  return base::AppendUnescaped(body, out, {.long_unicode = true});
}

// Appends the backslash escape of a character that needs one; false when it stands for itself.
bool AppendEscape(char c, std::string* out) {
  switch (c) {
    case '\\': *out += "\\\\"; return true;
    case '\n': *out += "\\n"; return true;
    case '\r': *out += "\\r"; return true;
    case '\t': *out += "\\t"; return true;
    case '\f': *out += "\\f"; return true;
    default:
      if (!IsControl(c)) return false;
      *out += "\\u";
      base::AppendHex(static_cast<unsigned char>(c), 4, out);
      return true;
  }
}

// The body of a double-quoted string with backslash escapes, as JSON, TOML and HCL read it.
std::string EscapeQuoted(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"') {
      out += "\\\"";
    } else if (!AppendEscape(c, &out)) {
      out += c;
    }
  }
  return out;
}

std::string Quote(std::string_view text) { return "\"" + EscapeQuoted(text) + "\""; }

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Plain text that a shell-style or ini reader takes as it is, without quotes.
bool IsBare(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (IsControl(c) || std::string_view(" \"'\\#;$`").find(c) != std::string_view::npos) return false;
  }
  return true;
}

// Text that a YAML reader would resolve to null, a boolean, a number or a date if written plain.
bool LooksTyped(std::string_view text) {
  static const std::regex kTyped(
      "~|null|Null|NULL|<<|="
      "|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|[-+]?(\\.[0-9_]+|[0-9][0-9_]*(\\.[0-9_]*)?)([eE][-+]?[0-9]+)?"
      "|[-+]?0x[0-9a-fA-F_]+|[-+]?0o[0-7_]+|[-+]?0b[01_]+"
      "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\\.[0-9_]*)?"
      "|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"
      "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt \\t].*)?");
  // Every typed form is short; the cap keeps the backtracking matcher off long values.
  return text.size() <= 64 && std::regex_match(text.begin(), text.end(), kTyped);
}

// One parse event of a YAML document: a node, or the end of a sequence or map.
struct YamlEvent {
  enum class Kind { kScalar, kNull, kAlias, kSequence, kMap, kEnd };
  Kind kind = Kind::kNull;
  std::string tag;
  std::string value;          // a scalar's text
  YAML::anchor_t anchor = 0;  // the anchor a node defines, or the one an alias refers to
  bool flow = false;          // a sequence or map written in flow style
};

// The events of the first document of a YAML text, with what it takes to walk them as a tree.
struct YamlDocument {
  std::vector<YamlEvent> events;
  std::vector<size_t> next;                     // the index just past the node that starts at i
  std::map<YAML::anchor_t, size_t> defined_at;  // where each anchor's node starts
};

class YamlRecorder : public YAML::EventHandler {
 public:
  explicit YamlRecorder(std::vector<YamlEvent>* events) : events_(events) {}
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override { Add(YamlEvent::Kind::kNull, "", "", anchor); }
  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override { Add(YamlEvent::Kind::kAlias, "", "", anchor); }
  void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor, const std::string& value) override {
    Add(YamlEvent::Kind::kScalar, tag, value, anchor);
  }
  void OnSequenceStart(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value style) override {
    Add(YamlEvent::Kind::kSequence, tag, "", anchor, style == YAML::EmitterStyle::Flow);
  }
  void OnSequenceEnd() override { Add(YamlEvent::Kind::kEnd, "", "", 0); }
  void OnMapStart(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value style) override {
    Add(YamlEvent::Kind::kMap, tag, "", anchor, style == YAML::EmitterStyle::Flow);
  }
  void OnMapEnd() override { Add(YamlEvent::Kind::kEnd, "", "", 0); }

 private:
  void Add(YamlEvent::Kind kind, const std::string& tag, const std::string& value, YAML::anchor_t anchor,
           bool flow = false) {
    events_->push_back({kind, tag, value, anchor, flow});
  }
  std::vector<YamlEvent>* events_;
};

bool ReadYaml(std::string_view text, YamlDocument* doc) {
  try {
    std::istringstream in{std::string(text)};
    YAML::Parser parser(in);
    YamlRecorder recorder(&doc->events);
    parser.HandleNextDocument(recorder);
  } catch (...) {
    // The parser reports bad input, and too deep nesting, by throwing.
    return false;
  }
  std::vector<size_t> open;
  doc->next.resize(doc->events.size());
  for (size_t i = 0; i < doc->events.size(); ++i) {
    const YamlEvent& e = doc->events[i];
    doc->next[i] = i + 1;
    if (e.kind == YamlEvent::Kind::kSequence || e.kind == YamlEvent::Kind::kMap) open.push_back(i);
    if (e.kind == YamlEvent::Kind::kEnd && !open.empty()) {
      doc->next[open.back()] = i + 1;
      open.pop_back();
    }
    if (e.anchor != 0 && e.kind != YamlEvent::Kind::kAlias && e.kind != YamlEvent::Kind::kEnd) {
      doc->defined_at[e.anchor] = i;
    }
  }
  return open.empty();
}

// Writes nodes of a document into an emitter as they were read: quoted scalars stay quoted, tags,
// flow or block style and anchors stay. An alias whose anchor has not been written yet (its node
// lies elsewhere in the file) gets that node written in its place. Anchors are renamed by a
// count shared by every replay into one emitter, so that no name is defined twice.
class YamlReplay {
 public:
  YamlReplay(const YamlDocument& doc, YAML::Emitter& out, int* anchors) : doc_(doc), out_(out), anchors_(anchors) {}

  // False when the nodes went deeper than a file written by hand ever does (aliases written in
  // place of nodes can nest without end in a file made to do so).
  bool good() const { return depth_ <= kMaxDepth && out_.good(); }

  void Node(size_t i) {
    if (++depth_ > kMaxDepth) return;
    NodeAt(i);
    if (depth_ <= kMaxDepth) --depth_;
  }

 private:
  static constexpr int kMaxDepth = 1000;

  void NodeAt(size_t i) {
    const YamlEvent& e = doc_.events[i];
    if (e.kind == YamlEvent::Kind::kAlias) {
      if (const auto it = written_.find(e.anchor); it != written_.end()) {
        out_ << YAML::Alias(it->second);
      } else if (const auto def = doc_.defined_at.find(e.anchor); def != doc_.defined_at.end()) {
        Node(def->second);
      } else {
        out_ << YAML::Null;
      }
      return;
    }
    if (e.anchor != 0) {
      const std::string name = std::to_string(++*anchors_);
      written_[e.anchor] = name;
      out_ << YAML::Anchor(name);
    }
    Tag(e.tag);
    switch (e.kind) {
      case YamlEvent::Kind::kNull: out_ << YAML::Null; break;
      case YamlEvent::Kind::kScalar:
        if (e.tag == "!") out_ << YAML::DoubleQuoted;
        out_ << e.value;
        break;
      case YamlEvent::Kind::kSequence:
        out_ << (e.flow ? YAML::Flow : YAML::Block) << YAML::BeginSeq;
        for (size_t j = i + 1; doc_.events[j].kind != YamlEvent::Kind::kEnd; j = doc_.next[j]) Node(j);
        out_ << YAML::EndSeq;
        break;
      case YamlEvent::Kind::kMap:
        out_ << (e.flow ? YAML::Flow : YAML::Block) << YAML::BeginMap;
        for (size_t j = i + 1; doc_.events[j].kind != YamlEvent::Kind::kEnd; j = doc_.next[j]) {
          out_ << YAML::Key;
          Node(j);
          j = doc_.next[j];
          out_ << YAML::Value;
          Node(j);
        }
        out_ << YAML::EndMap;
        break;
      default: break;
    }
  }

  void Tag(const std::string& tag) {
    constexpr std::string_view kCore = "tag:yaml.org,2002:";
    if (tag.empty() || tag == "?" || tag == "!") return;
    if (tag.starts_with(kCore)) {
      out_ << YAML::SecondaryTag(tag.substr(kCore.size()));
    } else if (tag[0] == '!') {
      out_ << YAML::LocalTag(tag.substr(1));
    } else {
      out_ << YAML::VerbatimTag(tag);
    }
  }

  const YamlDocument& doc_;
  YAML::Emitter& out_;
  int* anchors_;
  std::map<YAML::anchor_t, std::string> written_;
  int depth_ = 0;
};

// The node at i with aliases followed.
size_t Resolved(const YamlDocument& doc, size_t i) {
  for (int hops = 0; hops < 2 && doc.events[i].kind == YamlEvent::Kind::kAlias; ++hops) {
    const auto def = doc.defined_at.find(doc.events[i].anchor);
    if (def == doc.defined_at.end()) break;
    i = def->second;
  }
  return i;
}

bool ParseYaml(std::string_view text, Values* out, Kept* kept) {
  YamlDocument doc;
  if (!ReadYaml(text, &doc)) return false;
  if (doc.events.empty() || doc.events[0].kind == YamlEvent::Kind::kNull) return true;
  if (doc.events[0].kind != YamlEvent::Kind::kMap) return false;
  size_t kept_size = 0;
  for (size_t i = 1; i < doc.events.size() && doc.events[i].kind != YamlEvent::Kind::kEnd;) {
    const YamlEvent& key = doc.events[Resolved(doc, i)];
    const size_t at = doc.next[i];
    i = doc.next[at];
    // A key that is not text (a list, a map, null) names no configuration value.
    if (key.kind != YamlEvent::Kind::kScalar) continue;
    const std::string name = LowerAscii(key.value);
    const YamlEvent& value = doc.events[Resolved(doc, at)];
    if (value.kind == YamlEvent::Kind::kScalar || value.kind == YamlEvent::Kind::kNull) {
      (*out)[name] = value.value;
      if (kept != nullptr) kept->erase(name);
      continue;
    }
    out->erase(name);
    if (kept != nullptr) {
      YAML::Emitter emitter;
      int anchors = 0;
      YamlReplay replay(doc, emitter, &anchors);
      replay.Node(at);
      // Each entry writes the anchored nodes it refers to in full; a file whose entries all
      // refer to one large node would grow without bound.
      kept_size += emitter.size();
      if (!replay.good() || kept_size > 8 * text.size() + 65536) return false;
      (*kept)[name] = emitter.c_str();
    }
  }
  return true;
}

// Calls write(key, &value, nullptr) for each value and write(key, nullptr, &text) for each kept
// entry that no value shadows, in key order.
template <typename Write>
void ForEachEntry(const Values& values, const Kept& kept, Write write) {
  auto v = values.begin();
  auto k = kept.begin();
  while (v != values.end() || k != kept.end()) {
    if (k == kept.end() || (v != values.end() && v->first <= k->first)) {
      if (k != kept.end() && k->first == v->first) ++k;
      write(v->first, &v->second, nullptr);
      ++v;
    } else {
      write(k->first, nullptr, &k->second);
      ++k;
    }
  }
}

std::string FormatYaml(const Values& values, const Kept& kept) {
  if (values.empty() && kept.empty()) return "{}\n";
  YAML::Emitter emitter;
  int anchors = 0;
  emitter << YAML::BeginMap;
  ForEachEntry(values, kept, [&](const std::string& key, const std::string* value, const std::string* text) {
    emitter << YAML::Key << key << YAML::Value;
    if (text != nullptr) {
      YamlDocument doc;
      if (ReadYaml(*text, &doc) && !doc.events.empty()) {
        YamlReplay(doc, emitter, &anchors).Node(0);
      } else {
        emitter << YAML::Null;
      }
      return;
    }
    // The emitter quotes what YAML syntax needs; text that would read back as another type
    // or with its control characters changed is quoted here.
    const bool quote = value->empty() || LooksTyped(*value) ||
                       std::any_of(value->begin(), value->end(), [](char c) { return IsControl(c); });
    if (quote) emitter << YAML::DoubleQuoted;
    emitter << *value;
  });
  emitter << YAML::EndMap;
  return std::string(emitter.c_str(), emitter.size()) + "\n";
}

void SkipJsonSpace(std::string_view text, size_t* pos) {
  while (*pos < text.size() && std::string_view(" \t\r\n").find(text[*pos]) != std::string_view::npos) ++*pos;
}

// Passes over a nested object or array, which a flat store does not hold.
bool SkipJsonNested(std::string_view text, size_t* pos) {
  int depth = 0;
  std::string ignored;
  do {
    if (*pos == text.size()) return false;
    const char c = text[*pos];
    if (c == '"') {
      if (!ReadQuoted(text, pos, true, &ignored)) return false;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    ++*pos;
  } while (depth > 0);
  return true;
}

bool ParseJson(std::string_view text, Values* out, Kept* kept) {
  size_t pos = 0;
  SkipJsonSpace(text, &pos);
  if (pos == text.size() || text[pos++] != '{') return false;
  SkipJsonSpace(text, &pos);
  bool more = pos < text.size() && text[pos] != '}';
  while (more) {
    std::string key;
    if (pos == text.size() || text[pos] != '"' || !ReadQuoted(text, &pos, true, &key)) return false;
    SkipJsonSpace(text, &pos);
    if (pos == text.size() || text[pos++] != ':') return false;
    SkipJsonSpace(text, &pos);
    if (pos == text.size()) return false;
    std::string value;
    const std::string name = LowerAscii(key);
    const char c = text[pos];
    if (c == '{' || c == '[') {
      const size_t start = pos;
      if (!SkipJsonNested(text, &pos)) return false;
      out->erase(name);
      if (kept != nullptr) (*kept)[name] = text.substr(start, pos - start);
    } else {
      if (c == '"') {
        if (!ReadQuoted(text, &pos, true, &value)) return false;
      } else {
        const size_t end = text.find_first_of(" \t\r\n,}", pos);
        const std::string_view literal = text.substr(pos, end - pos);
        if (literal.empty() || end == std::string_view::npos) return false;
        if (literal != "null") value = literal;
        pos = end;
      }
      (*out)[name] = value;
      if (kept != nullptr) kept->erase(name);
    }
    SkipJsonSpace(text, &pos);
    if (pos == text.size()) return false;
    more = text[pos] == ',';
    if (more) {
      ++pos;
      SkipJsonSpace(text, &pos);
    }
  }
  if (pos == text.size() || text[pos++] != '}') return false;
  SkipJsonSpace(text, &pos);
  return pos == text.size();
}

std::string FormatJson(const Values& values, const Kept& kept) {
  if (values.empty() && kept.empty()) return "{}\n";
  std::string out = "{";
  const char* separator = "\n";
  ForEachEntry(values, kept, [&](const std::string& key, const std::string* value, const std::string* text) {
    out += separator;
    out += "  " + Quote(key) + ": " + (text != nullptr ? *text : Quote(*value));
    separator = ",\n";
  });
  return out + "\n}\n";
}

// The next line of text from *pos, without its line break, and moves past it.
std::string_view NextLine(std::string_view text, size_t* pos) {
  const size_t end = std::min(text.find('\n', *pos), text.size());
  std::string_view line = text.substr(*pos, end - *pos);
  *pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// How one of the "key = value" line formats is read.
struct LineSyntax {
  std::string_view separators;       // the key ends at the first of these
  std::string_view line_comments;    // a line that starts with one of these is a comment
  std::string_view inline_comments;  // after a blank, one of these ends a bare value
  bool sections = false;             // "[name]" lines put the keys below them under "name."
  bool typed_values = false;         // bare values are numbers or booleans; lists and tables are kept
  bool single_quotes = false;        // '...' holds literal text
  bool export_prefix = false;        // a line may begin with "export "
  bool templates = false;            // "$${" and "%%{" stand for "${" and "%{"
};

constexpr LineSyntax kTomlSyntax{"=", "#", "#", true, true, true, false, false};
constexpr LineSyntax kHclSyntax{"=", "#/", "#", false, true, false, false, true};
constexpr LineSyntax kDotenvSyntax{"=:", "#", "#", false, false, true, true, false};
constexpr LineSyntax kIniSyntax{"=:", "#;", "#;", true, false, false, false, false};

bool ParseLines(std::string_view text, const LineSyntax& syntax, Values* out, Kept* kept) {
  std::string section;
  for (size_t pos = 0; pos < text.size();) {
    std::string_view line = Trim(NextLine(text, &pos));
    if (line.empty() || syntax.line_comments.find(line[0]) != std::string_view::npos) continue;
    if (syntax.sections && line[0] == '[') {
      if (line.back() != ']') return false;
      section = LowerAscii(Trim(line.substr(1, line.size() - 2))) + ".";
      continue;
    }
    if (syntax.export_prefix && line.starts_with("export ")) line = Trim(line.substr(7));
    const size_t separator = line.find_first_of(syntax.separators);
    if (separator == std::string_view::npos) return false;
    std::string_view key = Trim(line.substr(0, separator));
    if (key.size() >= 2 && key.front() == '"' && key.back() == '"') key = key.substr(1, key.size() - 2);
    if (key.empty()) return false;
    const std::string_view rest = Trim(line.substr(separator + 1));
    const std::string name = section + LowerAscii(key);
    std::string value;
    if (!rest.empty() && (rest[0] == '"' || (syntax.single_quotes && rest[0] == '\''))) {
      size_t end = 0;
      if (!ReadQuoted(rest, &end, rest[0] == '"', &value)) return false;
      const std::string_view tail = Trim(rest.substr(end));
      if (!tail.empty() && syntax.inline_comments.find(tail[0]) == std::string_view::npos) return false;
      if (syntax.templates) value = ReplaceAll(ReplaceAll(value, "$${", "${"), "%%{", "%{");
    } else if (syntax.typed_values && !rest.empty() && (rest[0] == '[' || rest[0] == '{')) {
      // A list or table on one line, kept as written.
      out->erase(name);
      if (kept != nullptr) (*kept)[name] = rest;
      continue;
    } else {
      // A comment marker ends a bare value only after a blank, so "url#frag" stays whole.
      size_t end = 0;
      while (end < rest.size()) {
        const bool after_blank = end > 0 && (rest[end - 1] == ' ' || rest[end - 1] == '\t');
        if (after_blank && syntax.inline_comments.find(rest[end]) != std::string_view::npos) break;
        ++end;
      }
      value = Trim(rest.substr(0, end));
    }
    (*out)[name] = value;
    if (kept != nullptr) kept->erase(name);
  }
  return true;
}

// Java properties escapes: a key escapes its separators and blanks, a value its leading blank.
std::string EscapeProperty(std::string_view text, bool key) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (AppendEscape(c, &out)) continue;
    if ((c == ' ' && (key || i == 0)) || (key && std::string_view("=:#!").find(c) != std::string_view::npos)) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

bool UnescapeProperty(std::string_view text, std::string* out) {
  for (size_t pos = 0; pos < text.size();) {
    const char c = text[pos++];
    if (c != '\\' || pos == text.size()) {
      *out += c;
      continue;
    }
    const char e = text[pos++];
    switch (e) {
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'f': *out += '\f'; break;
      case 'u':
        if (!base::AppendUnicodeEscape(text, &pos, out)) return false;
        break;
      default: *out += e;
    }
  }
  return true;
}

bool ParseProperties(std::string_view text, Values* out) {
  constexpr std::string_view kSpace = " \t\f";
  for (size_t pos = 0; pos < text.size();) {
    std::string_view natural = NextLine(text, &pos);
    natural.remove_prefix(std::min(natural.find_first_not_of(kSpace), natural.size()));
    if (natural.empty() || natural[0] == '#' || natural[0] == '!') continue;
    // A line that ends in an odd number of backslashes goes on in the next one.
    std::string line;
    for (;;) {
      const size_t kept = natural.find_last_not_of('\\');
      const size_t slashes = natural.size() - (kept == std::string_view::npos ? 0 : kept + 1);
      if (slashes % 2 == 0 || pos >= text.size()) {
        line += natural;
        break;
      }
      line += natural.substr(0, natural.size() - 1);
      natural = NextLine(text, &pos);
      natural.remove_prefix(std::min(natural.find_first_not_of(kSpace), natural.size()));
    }
    size_t end = 0;
    while (end < line.size() && std::string_view("=: \t\f").find(line[end]) == std::string_view::npos) {
      end += line[end] == '\\' ? 2 : 1;
    }
    end = std::min(end, line.size());
    size_t value = line.find_first_not_of(kSpace, end);
    if (value != std::string::npos && (line[value] == '=' || line[value] == ':')) {
      value = line.find_first_not_of(kSpace, value + 1);
    }
    std::string key, text_value;
    if (!UnescapeProperty(std::string_view(line).substr(0, end), &key)) return false;
    if (value != std::string::npos && !UnescapeProperty(std::string_view(line).substr(value), &text_value)) {
      return false;
    }
    (*out)[LowerAscii(key)] = text_value;
  }
  return true;
}

std::string Same(const std::string& text) { return text; }

// Writes one "key<separator>value" line per entry; a kept entry's text goes out as it came.
template <typename EncodeKey, typename EncodeValue>
std::string FormatLines(const Values& values, const Kept& kept, std::string_view separator, EncodeKey encode_key,
                        EncodeValue encode_value) {
  std::string out;
  ForEachEntry(values, kept, [&](const std::string& key, const std::string* value, const std::string* text) {
    out += encode_key(key);
    out += separator;
    out += text != nullptr ? *text : encode_value(*value);
    out += '\n';
  });
  return out;
}

}  // namespace

std::optional<Format> FormatForExtension(std::string_view extension) {
  if (extension == "yaml" || extension == "yml") return Format::kYaml;
  if (extension == "json") return Format::kJson;
  if (extension == "toml") return Format::kToml;
  if (extension == "properties" || extension == "props" || extension == "prop") return Format::kProperties;
  if (extension == "hcl") return Format::kHcl;
  if (extension == "dotenv" || extension == "env") return Format::kDotenv;
  if (extension == "ini") return Format::kIni;
  return std::nullopt;
}

bool ParseValues(Format format, std::string_view text, Values* out, Kept* kept) {
  Values values;
  Kept entries;
  Kept* keep = kept != nullptr ? &entries : nullptr;
  bool ok = true;
  if (!Trim(text).empty()) {
    switch (format) {
      case Format::kYaml: ok = ParseYaml(text, &values, keep); break;
      case Format::kJson: ok = ParseJson(text, &values, keep); break;
      case Format::kToml: ok = ParseLines(text, kTomlSyntax, &values, keep); break;
      case Format::kProperties: ok = ParseProperties(text, &values); break;
      case Format::kHcl: ok = ParseLines(text, kHclSyntax, &values, keep); break;
      case Format::kDotenv: ok = ParseLines(text, kDotenvSyntax, &values, keep); break;
      case Format::kIni: ok = ParseLines(text, kIniSyntax, &values, keep); break;
    }
  }
  if (!ok) return false;
  *out = std::move(values);
  if (kept != nullptr) *kept = std::move(entries);
  return true;
}

std::string FormatValues(Format format, const Values& values, const Kept& kept) {
  switch (format) {
    case Format::kYaml: return FormatYaml(values, kept);
    case Format::kJson: return FormatJson(values, kept);
    case Format::kToml: return FormatLines(values, kept, " = ", Same, Quote);
    case Format::kProperties:
      return FormatLines(
          values, kept, "=", [](const std::string& k) { return EscapeProperty(k, true); },
          [](const std::string& v) { return EscapeProperty(v, false); });
    case Format::kHcl:
      return FormatLines(values, kept, " = ", Same, [](const std::string& v) {
        return "\"" + ReplaceAll(ReplaceAll(EscapeQuoted(v), "${", "$${"), "%{", "%%{") + "\"";
      });
    case Format::kDotenv:
      return FormatLines(
          values, kept, "=", [](const std::string& k) { return UpperAscii(k); },
          [](const std::string& v) { return IsBare(v) ? v : "\"" + ReplaceAll(EscapeQuoted(v), "$", "\\$") + "\""; });
    case Format::kIni:
      return FormatLines(values, kept, " = ", Same, [](const std::string& v) { return IsBare(v) ? v : Quote(v); });
  }
  return {};
}

}  // namespace config
