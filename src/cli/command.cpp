/*
 * Turns the words of a command line into one command of a tree, then runs it or prints its help.
 * Run gives the tree its help flags, FindCommand descends from the root while taking command names
 * out of the words, and ParseFlags stores values in the tree's own Flag objects and collects the
 * positional words. The action reads both through a Context. Nothing resets the flags, so a second
 * Run on the same tree starts with the values the first one set.
 */
#include "cli/command.h"

#include <algorithm>

#include "base/text.h"
#include "cli/text.h"
#include "cli/tokenize.h"

namespace cli {
namespace {

constexpr size_t kMinNamePadding = 11;
constexpr int kSuggestionDistance = 2;

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The words of the command line that may name a sub-command, up to a "--": the arguments as the
// command reads them, less those that are empty or start with a dash.
std::vector<size_t> NameWords(const Command& c, const std::vector<std::string>& args) {
  std::vector<size_t> names;
  for (const Token& t : Tokenize(c, args)) {
    if (t.kind == Token::Kind::kTerminator) break;
    const std::string& word = args[t.word];
    // A lone "-" is also an argument token, so the kind alone would let it through as a name.
    if (t.kind == Token::Kind::kArgument && !word.empty() && word[0] != '-') names.push_back(t.word);
  }
  return names;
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
    // Either test is enough: "vers" is three edits from "version" but is its prefix. An empty word
    // would match every name; NameWords has already dropped those.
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
    // Read again at each level, because the flags a command knows decide which words are values.
    // In `--config-file c grp leaf a` the root takes c as a value, so the first name is grp.
    std::vector<size_t> names = NameWords(*c, rest);
    if (names.empty()) break;
    Command* next = c->Child(rest[names[0]]);
    if (next == nullptr) break;
    // Erased by position, not by text: in `leaf -n leaf a` the second leaf is the value of -n and
    // must stay.
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(names[0]));
    c = next;
  }
  Lookup found{c, rest, ""};
  // Only a root with sub-commands rejects a leftover name: `serch` is an error, while `version
  // other` stops at version and keeps other as an argument.
  if (c->parent() == nullptr && !c->children().empty()) {
    std::vector<size_t> names = NameWords(*c, rest);
    if (!names.empty()) {
      const std::string& word = rest[names[0]];
      found.error = "unknown command " + Quote(word) + " for " + Quote(c->CommandPath()) + Suggestions(*c, word);
    }
  }
  return found;
}

namespace {

// Parses the flags of `c` out of `args`; fills *positional with the rest.
std::string ParseFlags(Command& c, const std::vector<std::string>& args, std::vector<std::string>* positional) {
  // The first problem ends the parse, but flags met before it keep what they were given.
  for (const Token& t : Tokenize(c, args)) {
    const std::string& word = args[t.word];
    switch (t.kind) {
      case Token::Kind::kArgument: positional->push_back(word); continue;
      // The `--` itself is dropped; the words after it arrive as arguments, so `-- -n` yields the
      // positional word -n.
      case Token::Kind::kTerminator: continue;
      case Token::Kind::kBadSyntax: return "bad flag syntax: " + word;
      case Token::Kind::kLongFlag:
        if (t.flag == nullptr) return "unknown flag: --" + std::string(t.name);
        if (t.missing_value) return "flag needs an argument: " + word;
        break;
      case Token::Kind::kShortFlag: {
        const std::string where = QuoteChar(static_cast<unsigned char>(t.name[0])) + " in -" + std::string(t.letters);
        if (t.flag == nullptr) return "unknown shorthand flag: " + where;
        if (t.missing_value) return "flag needs an argument: " + where;
        break;
      }
    }
    // A switch written alone is set; a value is read as the flag's kind reads it.
    const std::string_view value = t.value.value_or("true");
    if (std::string problem = t.flag->Set(value); !problem.empty()) {
      const Flag& f = *t.flag;
      const std::string name = f.shorthand ? std::string("-") + f.shorthand + ", --" + f.name : "--" + f.name;
      return "invalid argument " + Quote(value) + " for " + Quote(name) + " flag: " + problem;
    }
  }
  return "";
}

}  // namespace

// Skips a command that already sees a help flag, its own or an inherited one, so repeated calls
// add nothing. Run depends on every command having one, since it uses the lookup result without a
// null test.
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

// The child points back here by raw pointer, so this command must stay at its address once it has
// children. The returned reference stays valid through later additions, as each child is a heap
// object of its own.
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

// The help command never counts as available below a parent, so a root holding nothing else prints
// no command list. UsageText lets it in by name when another child is available.
bool Command::Available() const {
  if (hidden) return false;
  if (parent_ != nullptr && Name() == "help") return false;
  return Runnable() || HasAvailableChildren();
}

bool Command::HasAvailableChildren() const {
  return std::any_of(children_.begin(), children_.end(), [](const auto& c) { return c->Available(); });
}

Flag* Command::LookupFlag(std::string_view name) const {
  // The nearest command wins. Local flags are tried only for the command asked, persistent ones
  // for it and for those above, so a local flag hides a persistent one of the same name.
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
      // The walk starts at the nearest parent, so a name already in out belongs to a closer
      // command and hides this one.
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

// Measured over all siblings, hidden ones too, so the rows of one list line up. If no name exceeds
// 11 letters, grp gets 8 spaces here and a separating one from UsageText.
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
  // Has to come first: the help test below dereferences the flag that this adds.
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
    // All remaining words reach the action untouched, --help and `--` included.
    positional = found.args;
  } else {
    problem = ParseFlags(c, found.args, &positional);
  }
  // A parse problem outranks --help. Help in turn comes before the initializer and the argument
  // count, so `leaf --help` works without the required argument. A group without an action ends
  // here with status 0.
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
    // The cast keeps the comparison signed; an unsigned one would turn a negative min_args into a
    // huge number.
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
  // run is set here, since a command without one returned with its help above.
  c.run(ctx);
  // A failure from the action prints no usage, and its text counts before failed_quietly.
  if (!ctx.failure.empty()) {
    ReportError(err, ctx.failure);
    *error = ctx.failure;
    return 1;
  }
  return ctx.failed_quietly ? 1 : 0;
}

void AddHelpCommand(Command& root) {
  auto help = std::make_unique<Command>(
      "help [command]", "Help about any command",
      "Help provides help for any command in the application.\nSimply type " + root.Name() +
          " help [path to command] for full details.");
  help->run = [&root](Context& ctx) {
    Lookup found = FindCommand(root, ctx.args);
    if (!found.error.empty()) {
      // The topic error goes to err but sets no failure, so the status stays 0.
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
