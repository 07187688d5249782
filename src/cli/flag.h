// Command-line flags: their kinds, values, parsing and help lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class FlagKind { kBool, kString, kStringArray, kInt };

struct Flag {
  std::string name;
  char shorthand = 0;  // 0: no one-letter form
  FlagKind kind = FlagKind::kString;
  std::string usage;
  std::string default_value;  // as text: "", "false", "2000"

  // Parsed state. `given` is true once the flag occurred on the command line,
  // whatever value it was given.
  bool given = false;
  std::string value;                // bool, string and int flags
  std::vector<std::string> values;  // string-array flags

  // Sets the flag from the text of one occurrence; returns the parse error
  // text (without the "invalid argument" wrapper) or "".
  std::string Set(std::string_view text);
  bool BoolValue() const { return value == "true"; }
  int64_t IntValue() const;
  // True when the default is the kind's zero value, so help omits it.
  bool DefaultIsZero() const;
  // "(default <value>)" as help shows it, a string in double quotes; "" for a zero default.
  std::string DefaultNote() const;
  // Takes a value only when the kind needs one: booleans stand alone.
  bool TakesValue() const { return kind != FlagKind::kBool; }
};

// The word help shows after a flag that takes a value ("string", "stringArray", "int"); "" for a
// switch.
std::string TypeName(FlagKind kind);

// An ordered collection of flags, looked up by name or by one-letter form.
class FlagSet {
 public:
  Flag& Add(Flag flag);
  Flag* Lookup(std::string_view name) const;
  Flag* LookupShort(char c) const;
  bool empty() const { return flags_.empty(); }
  // The flags sorted by name, as help lists them.
  std::vector<const Flag*> Sorted() const;

 private:
  std::vector<std::unique_ptr<Flag>> flags_;
};

// The help block of a list of flags: one line per flag, descriptions aligned
// three spaces past the longest left part, trailing white space removed.
std::string FlagUsages(const std::vector<const Flag*>& flags);

}  // namespace cli
