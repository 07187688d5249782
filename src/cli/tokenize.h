// How a command reads the words of a command line: which words are flags, which flag takes the
// next word as its value, and which words are arguments. Command lookup, flag parsing and shell
// completion all read the words through Tokenize, so that they never disagree about a word.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flag.h"

namespace cli {

class Command;

struct Token {
  enum class Kind {
    kArgument,    // a word that is no flag: a command name or a positional argument
    kTerminator,  // "--": every word after it is an argument
    kLongFlag,    // "--name", "--name=value", or "--name value" for a flag that takes a value
    kShortFlag,   // one letter of "-abc"; the last letter may take the rest or the next word
    kBadSyntax,   // "---name" or "--=value"
  };
  Kind kind = Kind::kArgument;
  size_t word = 0;          // the index of the word the token starts in
  std::string_view name;    // the long name, or the one letter
  Flag* flag = nullptr;     // the command's flag of that name; nullptr when it has none
  // The value written with the flag, or the next word; none for a flag that stands alone (a
  // switch), or when the value is missing.
  std::optional<std::string_view> value;
  bool value_is_next_word = false;
  bool missing_value = false;  // a value was due but the command line ended
  std::string_view letters;    // for a short flag: its word from this letter on
};

// The tokens of `words` as the command `c` reads them. A flag the command does not know is read
// as one that takes a value: written without "=", the next word is its value. Words are
// referred to, not copied: they must outlive the tokens.
std::vector<Token> Tokenize(const Command& c, const std::vector<std::string>& words);

}  // namespace cli
