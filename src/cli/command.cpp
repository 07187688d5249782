#include "cli/command.h"

#include <algorithm>

#include "base/text.h"
#include "cli/text.h"

namespace cli {
namespace {

constexpr size_t kMinNamePadding = 11;
constexpr int kSuggestionDistance = 2;

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Whether a flag word (without its dashes) stands alone, so that the next word
// is not its value. Unknown flags are taken to need a value.
bool IsStandaloneLong(const Command& c, std::string_view name) {
  const Flag* f = c.LookupFlag(name);
  return f != nullptr && !f->TakesValue();
}

bool IsStandaloneShort(const Command& c, char letter) {
  const Flag* f = c.LookupShortFlag(letter);
  return f != nullptr && !f->TakesValue();
}

// How a word of the command line reads while looking for sub-commands.
enum class Word { kEnd, kFlagWithValue, kFlag, kName };

Word Classify(const Command& c, std::string_view s) {
  if (s == "--") return Word::kEnd;
  bool has_eq = s.find('=') != std::string_view::npos;
  if (StartsWith(s, "--") && !has_eq && !IsStandaloneLong(c, s.substr(2))) return Word::kFlagWithValue;
  if (StartsWith(s, "-") && !has_eq && s.size() == 2 && !IsStandaloneShort(c, s[1])) {
    return Word::kFlagWithValue;
  }
  if (StartsWith(s, "-")) return Word::kFlag;
  return Word::kName;
}

// The words that are not flags or flag values, up to a "--".
std::vector<std::string> StripFlags(const Command& c, const std::vector<std::string>& args) {
  std::vector<std::string> names;
  for (size_t i = 0; i < args.size(); ++i) {
    switch (Classify(c, args[i])) {
      case Word::kEnd: return names;
      case Word::kFlagWithValue: ++i; break;
      case Word::kFlag: break;
      case Word::kName:
        if (!args[i].empty()) names.push_back(args[i]);
        break;
    }
  }
  return names;
}

// The arguments without the first word equal to `name` that is not a flag value.
std::vector<std::string> WithoutFirst(const Command& c, std::vector<std::string> args,
                                      const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    Word w = Classify(c, args[i]);
    if (w == Word::kEnd) break;
    if (w == Word::kFlagWithValue) {
      ++i;
    } else if (w == Word::kName && args[i] == name) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  return args;
}

std::string Suggestions(const Command& root, const std::string& word) {
  std::string names;
  std::vector<const Command*> sorted;
  for (const auto& c : root.children()) sorted.push_back(c.get());
  std::sort(sorted.begin(), sorted.end(),
            [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  for (const Command* c : sorted) {
    if (!c->Available()) continue;
    std::string name = c->Name();
    if (EditDistanceIgnoreCase(word, name) <= kSuggestionDistance ||
        StartsWith(base::LowerAscii(name), base::LowerAscii(word))) {
      names += "\t" + name + "\n";
    }
  }
  return names.empty() ? "" : "\n\nDid you mean this?\n" + names;
}

}  // namespace

// Walks the tree from the root with the words of the command line.
Lookup FindCommand(Command& root, const std::vector<std::string>& args) {
  Command* c = &root;
  std::vector<std::string> rest = args;
  for (;;) {
    std::vector<std::string> names = StripFlags(*c, rest);
    if (names.empty()) break;
    Command* next = c->Child(names[0]);
    if (next == nullptr) break;
    rest = WithoutFirst(*c, rest, names[0]);
    c = next;
  }
  Lookup found{c, rest, ""};
  if (c->parent() == nullptr && !c->children().empty()) {
    std::vector<std::string> names = StripFlags(*c, rest);
    if (!names.empty()) {
      found.error = "unknown command " + Quote(names[0]) + " for " + Quote(c->CommandPath()) +
                    Suggestions(*c, names[0]);
    }
  }
  return found;
}

namespace {

// Parses the flags of `c` out of `args`; fills *positional with the rest.
std::string ParseFlags(Command& c, const std::vector<std::string>& args,
                       std::vector<std::string>* positional) {
  auto set = [&c](Flag& f, std::string_view value) -> std::string {
    std::string problem = f.Set(value);
    if (problem.empty()) return "";
    std::string name = f.shorthand ? std::string("-") + f.shorthand + ", --" + f.name : "--" + f.name;
    return "invalid argument " + Quote(value) + " for " + Quote(name) + " flag: " + problem;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s.size() < 2 || s[0] != '-') {
      positional->push_back(s);
      continue;
    }
    if (s[1] == '-') {
      if (s.size() == 2) {
        positional->insert(positional->end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
        return "";
      }
      std::string_view name = std::string_view(s).substr(2);
      if (name[0] == '-' || name[0] == '=') return "bad flag syntax: " + s;
      size_t eq = name.find('=');
      Flag* f = c.LookupFlag(name.substr(0, eq));
      if (f == nullptr) return "unknown flag: --" + std::string(name.substr(0, eq));
      std::string problem;
      if (eq != std::string_view::npos) {
        problem = set(*f, name.substr(eq + 1));
      } else if (!f->TakesValue()) {
        problem = set(*f, "true");
      } else if (i + 1 < args.size()) {
        problem = set(*f, args[++i]);
      } else {
        return "flag needs an argument: " + s;
      }
      if (!problem.empty()) return problem;
      continue;
    }
    // One or more one-letter flags after a single dash ("-h", "-xvf", "-fvalue").
    std::string_view letters = std::string_view(s).substr(1);
    while (!letters.empty()) {
      char letter = letters[0];
      Flag* f = c.LookupShortFlag(letter);
      if (f == nullptr) {
        return "unknown shorthand flag: " + QuoteChar(static_cast<unsigned char>(letter)) + " in -" +
               std::string(letters);
      }
      std::string problem;
      if (letters.size() > 2 && letters[1] == '=') {
        problem = set(*f, letters.substr(2));
        letters = {};
      } else if (!f->TakesValue()) {
        problem = set(*f, "true");
        letters.remove_prefix(1);
      } else if (letters.size() > 1) {
        problem = set(*f, letters.substr(1));
        letters = {};
      } else if (i + 1 < args.size()) {
        problem = set(*f, args[++i]);
        letters = {};
      } else {
        return "flag needs an argument: " + QuoteChar(static_cast<unsigned char>(letter)) + " in -" +
               std::string(letters);
      }
      if (!problem.empty()) return problem;
    }
  }
  return "";
}

}  // namespace

void AddHelpFlags(Command& c) {
  if (c.LookupFlag("help") == nullptr) {
    c.AddFlag({.name = "help", .shorthand = 'h', .kind = FlagKind::kBool, .usage = "help for " + c.Name()});
  }
  for (const auto& child : c.children()) AddHelpFlags(*child);
}

namespace {

void ReportError(std::ostream& err, const std::string& text) { err << "Error: " << text << "\n"; }

}  // namespace

const Flag* Context::FindFlag(std::string_view name) const { return command.LookupFlag(name); }

bool Context::Given(std::string_view name) const {
  const Flag* f = FindFlag(name);
  return f != nullptr && f->given;
}

std::string Context::String(std::string_view name) const {
  const Flag* f = FindFlag(name);
  return f ? f->value : "";
}

std::vector<std::string> Context::Strings(std::string_view name) const {
  const Flag* f = FindFlag(name);
  return f ? f->values : std::vector<std::string>{};
}

int64_t Context::Int(std::string_view name) const {
  const Flag* f = FindFlag(name);
  return f ? f->IntValue() : 0;
}

Command::Command(std::string use_text, std::string short_text, std::string long_text)
    : use(std::move(use_text)), short_help(std::move(short_text)), long_help(std::move(long_text)) {}

Command& Command::Add(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

std::string Command::Name() const { return use.substr(0, use.find(' ')); }

std::string Command::CommandPath() const {
  return parent_ ? parent_->CommandPath() + " " + Name() : Name();
}

Command* Command::Child(std::string_view name) const {
  for (const auto& c : children_) {
    if (c->Name() == name) return c.get();
  }
  return nullptr;
}

bool Command::Available() const {
  if (hidden) return false;
  if (parent_ != nullptr && Name() == "help") return false;
  return Runnable() || HasAvailableChildren();
}

bool Command::HasAvailableChildren() const {
  return std::any_of(children_.begin(), children_.end(), [](const auto& c) { return c->Available(); });
}

Flag* Command::LookupFlag(std::string_view name) const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c == this) {
      if (Flag* f = flags_.Lookup(name)) return f;
    }
    if (Flag* f = c->persistent_flags_.Lookup(name)) return f;
  }
  return nullptr;
}

Flag* Command::LookupShortFlag(char letter) const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c == this) {
      if (Flag* f = flags_.LookupShort(letter)) return f;
    }
    if (Flag* f = c->persistent_flags_.LookupShort(letter)) return f;
  }
  return nullptr;
}

std::vector<const Flag*> Command::LocalFlags() const {
  std::vector<const Flag*> out = flags_.Sorted();
  for (const Flag* f : persistent_flags_.Sorted()) out.push_back(f);
  std::sort(out.begin(), out.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return out;
}

std::vector<const Flag*> Command::InheritedFlags() const {
  std::vector<const Flag*> out;
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    for (const Flag* f : c->persistent_flags_.Sorted()) {
      bool shadowed = std::any_of(out.begin(), out.end(), [f](const Flag* g) { return g->name == f->name; });
      if (!shadowed && flags_.Lookup(f->name) == nullptr) out.push_back(f);
    }
  }
  std::sort(out.begin(), out.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return out;
}

std::string Command::UseLine() const {
  std::string line = parent_ ? parent_->CommandPath() + " " + use : use;
  if (line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

size_t Command::NamePadding() const {
  size_t longest = 0;
  if (parent_ != nullptr) {
    for (const auto& c : parent_->children_) longest = std::max(longest, c->Name().size());
  }
  return std::max(longest, kMinNamePadding);
}

std::string Command::UsageText() const {
  std::string out = "Usage:";
  if (Runnable()) out += "\n  " + UseLine();
  bool has_children = HasAvailableChildren();
  if (has_children) {
    out += "\n  " + CommandPath() + " [command]";
    out += "\n\nAvailable Commands:";
    std::vector<const Command*> sorted;
    for (const auto& c : children_) sorted.push_back(c.get());
    std::sort(sorted.begin(), sorted.end(),
              [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
    for (const Command* c : sorted) {
      if (!c->Available() && c->Name() != "help") continue;
      std::string name = c->Name();
      name.resize(std::max(name.size(), c->NamePadding()), ' ');
      out += "\n  " + name + " " + c->short_help;
    }
  }
  std::vector<const Flag*> local = LocalFlags();
  if (!local.empty()) out += "\n\nFlags:\n" + FlagUsages(local);
  std::vector<const Flag*> inherited = InheritedFlags();
  if (!inherited.empty()) out += "\n\nGlobal Flags:\n" + FlagUsages(inherited);
  if (has_children) {
    out += "\n\nUse \"" + CommandPath() + " [command] --help\" for more information about a command.";
  }
  return out + "\n";
}

std::string Command::HelpText() const {
  const std::string& text = long_help.empty() ? short_help : long_help;
  std::string out;
  if (!text.empty()) out = std::string(base::TrimRight(text)) + "\n\n";
  if (Runnable() || !children_.empty()) out += UsageText();
  return out;
}

int Run(Command& root, const std::vector<std::string>& args, const InitFn& init, std::ostream& out,
        std::ostream& err, std::string* error) {
  AddHelpFlags(root);
  Lookup found = FindCommand(root, args);
  if (!found.error.empty()) {
    ReportError(err, found.error);
    err << "Run '" << root.CommandPath() << " --help' for usage.\n";
    *error = found.error;
    return 1;
  }
  Command& c = *found.command;
  std::vector<std::string> positional;
  std::string problem;
  if (c.disable_flag_parsing) {
    positional = found.args;
  } else {
    problem = ParseFlags(c, found.args, &positional);
  }
  if (problem.empty() && (c.LookupFlag("help")->BoolValue() || !c.Runnable())) {
    out << c.HelpText();
    return 0;
  }
  Context ctx{c, positional, out, err};
  if (problem.empty()) {
    if (init && !c.skip_init && !init(ctx)) {
      error->clear();
      return 1;
    }
    if (c.min_args != Command::kNoArgRule && static_cast<int>(positional.size()) < c.min_args) {
      problem = "requires at least " + std::to_string(c.min_args) + " arg(s), only received " +
                std::to_string(positional.size());
    }
  }
  if (!problem.empty()) {
    ReportError(err, problem);
    err << c.UsageText() << "\n";
    *error = problem;
    return 1;
  }
  c.run(ctx);
  if (!ctx.failure.empty()) {
    ReportError(err, ctx.failure);
    *error = ctx.failure;
    return 1;
  }
  return 0;
}

void AddHelpCommand(Command& root) {
  auto help = std::make_unique<Command>(
      "help [command]", "Help about any command",
      "Help provides help for any command in the application.\nSimply type " + root.Name() +
          " help [path to command] for full details.");
  help->run = [&root](Context& ctx) {
    Lookup found = FindCommand(root, ctx.args);
    if (!found.error.empty()) {
      ctx.err << "Unknown help topic [";
      for (size_t i = 0; i < ctx.args.size(); ++i) ctx.err << (i ? " " : "") << BackQuote(ctx.args[i]);
      ctx.err << "]\n" << root.UsageText();
      return;
    }
    ctx.out << found.command->HelpText();
  };
  root.Add(std::move(help));
}

}  // namespace cli
