#include "cli/completion.h"

#include <algorithm>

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
  const Flag* waiting = nullptr;
  for (size_t i = 0; i < found.args.size(); ++i) {
    const std::string& w = found.args[i];
    if (w.size() > 1 && w[0] == '-' && w.find('=') == std::string::npos) {
      const Flag* f = w[1] == '-' ? c.LookupFlag(w.substr(2)) : (w.size() == 2 ? c.LookupShortFlag(w[1]) : nullptr);
      if (f && f->TakesValue()) {
        if (i + 1 == found.args.size()) waiting = f;
        ++i;
      }
    } else if (w.empty() || w[0] != '-') {
      ++positional;
    }
  }
  if (waiting != nullptr) {
    result.files = NamesFile(waiting);
    return result;
  }

  if (StartsWith(current, "-")) {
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
