/*
 * Holds flag values as text and turns that text into booleans, integers and usage lines.
 * FlagSet::Add puts the default into a new single-value flag, Flag::Set checks a word from the
 * command line and stores it, booleans and integers in a normal form, and IntValue parses the
 * stored text again when asked. Set marks the flag as given only after the word was accepted.
 * FlagUsages lays out the flags it is handed, in their order, with aligned columns.
 */
#include "cli/flag.h"

#include <algorithm>
#include <limits>

#include "base/text.h"
#include "cli/text.h"

namespace cli {
namespace {

// Reads a boolean word; the accepted spellings are the usual ones of
// command-line tools (1, t, true, TRUE, True and their false partners).
bool ParseBool(std::string_view s, bool* out) {
  static const std::string_view kTrue[] = {"1", "t", "T", "true", "TRUE", "True"};
  static const std::string_view kFalse[] = {"0", "f", "F", "false", "FALSE", "False"};
  if (std::find(std::begin(kTrue), std::end(kTrue), s) != std::end(kTrue)) {
    *out = true;
    return true;
  }
  if (std::find(std::begin(kFalse), std::end(kFalse), s) != std::end(kFalse)) {
    *out = false;
    return true;
  }
  return false;
}

// Reads a signed 64-bit integer whose base follows from its prefix (0x, 0o,
// 0b, or a leading 0 for octal), with underscores allowed between digits.
// Returns "" or the reason it failed: "invalid syntax" or "value out of range".
std::string ParseInt(std::string_view s, int64_t* out) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return "invalid syntax";
  int radix = 10;
  bool prefixed = false;
  // A lone 0 stays decimal. 010 is read in base 8 and gives 8, and 09 is refused because 9 is no
  // octal digit.
  if (body.size() >= 2 && body[0] == '0') {
    const char p = base::LowerAscii(body[1]);
    if (p == 'x') radix = 16, prefixed = true;
    if (p == 'o') radix = 8, prefixed = true;
    if (p == 'b') radix = 2, prefixed = true;
    if (prefixed) {
      body.remove_prefix(2);
    } else {
      radix = 8;
    }
  }
  // Underscores must stand between digits (or right after a radix prefix).
  bool saw_digit = false;
  // Stands for the character before the first digit: '0' lets 0x_1 pass, a space makes _1 fail.
  char last = prefixed ? '0' : ' ';
  uint64_t magnitude = 0;
  bool overflow = false;
  // The negative range reaches one further, so -9223372036854775808 is accepted while the same
  // digits without the sign are out of range.
  const uint64_t limit =
      negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (char c : body) {
    if (c == '_') {
      if (last == '_' || last == ' ') return "invalid syntax";
      last = c;
      continue;
    }
    const int d = base::HexValue(c);
    if (d < 0 || d >= radix) return "invalid syntax";
    saw_digit = true;
    last = '0';
    // Tested before multiplying, so magnitude never wraps. For a positive decimal at
    // 922337203685477580, a next digit 7 gives a bound of that same value and is accepted; 8 gives
    // a bound one lower and overflows. The loop still goes on, so a bad character later is
    // reported as invalid syntax rather than as out of range.
    if (magnitude > (limit - d) / radix) {
      overflow = true;
    } else {
      magnitude = magnitude * radix + d;
    }
  }
  if (!saw_digit || last == '_') return "invalid syntax";
  if (overflow) return "value out of range";
  *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return "";
}

}  // namespace

std::string TypeName(FlagKind kind) {
  switch (kind) {
    case FlagKind::kString: return "string";
    case FlagKind::kStringArray: return "stringArray";
    case FlagKind::kInt: return "int";
    case FlagKind::kBool: return "";
  }
  return "";
}

std::string Flag::DefaultNote() const {
  if (DefaultIsZero()) return "";
  return "(default " + (kind == FlagKind::kString ? Quote(default_value) : default_value) + ")";
}

std::string Flag::Set(std::string_view text) {
  switch (kind) {
    case FlagKind::kBool: {
      bool b = false;
      if (!ParseBool(text, &b)) return "strconv.ParseBool: parsing " + Quote(text) + ": invalid syntax";
      value = b ? "true" : "false";
      break;
    }
    case FlagKind::kInt: {
      int64_t n = 0;
      std::string error = ParseInt(text, &n);
      if (!error.empty()) return "strconv.ParseInt: parsing " + Quote(text) + ": " + error;
      value = std::to_string(n);
      break;
    }
    case FlagKind::kString:
      value = std::string(text);
      break;
    case FlagKind::kStringArray:
      // The first occurrence replaces the default; later ones add to it.
      if (!given) values.clear();
      values.emplace_back(text);
      break;
  }
  given = true;
  return "";
}

int64_t Flag::IntValue() const {
  int64_t n = 0;
  // ParseInt writes n only on success, so an empty or unreadable value gives 0.
  ParseInt(value, &n);
  return n;
}

// Looks at the text of the default, not at the current value, so usage printed after a parse still
// shows the defaults.
bool Flag::DefaultIsZero() const {
  switch (kind) {
    case FlagKind::kBool: return default_value == "false" || default_value.empty();
    case FlagKind::kInt: return default_value == "0" || default_value.empty();
    case FlagKind::kString: return default_value.empty();
    case FlagKind::kStringArray: return default_value.empty() || default_value == "[]";
  }
  return true;
}

Flag& FlagSet::Add(Flag flag) {
  // Array flags keep their words in values, so the text default is not copied for them. The
  // returned reference survives later additions, since the vector holds pointers.
  if (flag.kind != FlagKind::kStringArray) flag.value = flag.default_value;
  flags_.push_back(std::make_unique<Flag>(std::move(flag)));
  return *flags_.back();
}

Flag* FlagSet::Lookup(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::LookupShort(char c) const {
  for (const auto& f : flags_) {
    if (f->shorthand != 0 && f->shorthand == c) return f.get();
  }
  return nullptr;
}

std::vector<const Flag*> FlagSet::Sorted() const {
  std::vector<const Flag*> out;
  for (const auto& f : flags_) out.push_back(f.get());
  std::sort(out.begin(), out.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return out;
}

std::string FlagUsages(const std::vector<const Flag*>& flags) {
  std::vector<std::string> lefts;
  size_t width = 0;
  for (const Flag* f : flags) {
    std::string left = f->shorthand ? std::string("  -") + f->shorthand + ", --" + f->name
                                     : "      --" + f->name;
    std::string type = TypeName(f->kind);
    if (!type.empty()) left += " " + type;
    width = std::max(width, left.size());
    lefts.push_back(std::move(left));
  }
  std::string out;
  for (size_t i = 0; i < flags.size(); ++i) {
    const Flag& f = *flags[i];
    out += lefts[i];
    // Pads to the widest left part plus three, so the widest row has exactly three spaces before
    // its text.
    out.append(width - lefts[i].size() + 3, ' ');
    out += f.usage;
    if (!f.DefaultIsZero()) out.append(" ").append(f.DefaultNote());
    out += '\n';
  }
  // Drops the last line break; UsageText adds its own between sections.
  return std::string(base::TrimRight(out));
}

}  // namespace cli
