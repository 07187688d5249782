#include "cli/completion.h"

#include <algorithm>

#include "cli/tokenize.h"

namespace cli {
namespace {

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The argument placeholders of a Use text: "export [type | all] [filename]" gives
// "type | all" and "filename".
std::vector<std::string> Placeholders(const std::string& use) {
  std::vector<std::string> out;
  size_t i = use.find(' ');
  while (i != std::string::npos && (i = use.find('[', i)) != std::string::npos) {
    size_t end = use.find(']', i);
    if (end == std::string::npos) break;
    out.push_back(use.substr(i + 1, end - i - 1));
    i = end;
  }
  return out;
}

// Flags whose value is a file name.
bool NamesFile(const Flag* f) { return f && (f->name == "config-file" || f->name == "file"); }

}  // namespace

Completion Complete(Command& root, const std::vector<std::string>& words) {
  AddHelpFlags(root);
  Completion result;
  std::vector<std::string> typed(words.begin(), words.empty() ? words.end() : words.end() - 1);
  std::string current = words.empty() ? "" : words.back();
  Lookup found = FindCommand(root, typed);
  Command& c = *found.command;

  // Positional words so far, and whether the last typed word still waits for its value.
  size_t positional = 0;
  bool terminated = false;
  const Token* waiting = nullptr;
  const std::vector<Token> tokens = Tokenize(c, found.args);
  for (const Token& t : tokens) {
    if (t.kind == Token::Kind::kArgument) ++positional;
    if (t.kind == Token::Kind::kTerminator) terminated = true;
    if (t.missing_value) waiting = &t;
  }
  // The word being typed may be a flag with its value after "=" ("--config-file=my").
  const std::vector<std::string> last{current};
  const std::vector<Token> in_last = Tokenize(c, last);
  if (!terminated && current.starts_with("--") && in_last.size() == 1 && in_last[0].value) waiting = &in_last[0];
  if (waiting != nullptr) {
    result.files = NamesFile(waiting->flag);
    return result;
  }

  if (!terminated && StartsWith(current, "-")) {
    std::vector<const Flag*> flags = c.LocalFlags();
    for (const Flag* f : c.InheritedFlags()) flags.push_back(f);
    for (const Flag* f : flags) {
      std::string word = "--" + f->name;
      if (StartsWith(word, current)) result.candidates.push_back(word);
    }
  } else if (c.HasAvailableChildren()) {
    for (const auto& child : c.children()) {
      bool listed = child->Available() || child->Name() == "help";
      if (listed && StartsWith(child->Name(), current)) result.candidates.push_back(child->Name());
    }
  } else {
    std::vector<std::string> places = Placeholders(c.use);
    result.files = positional < places.size() && places[positional].find("file") != std::string::npos;
  }
  std::sort(result.candidates.begin(), result.candidates.end());
  return result;
}

}  // namespace cli
