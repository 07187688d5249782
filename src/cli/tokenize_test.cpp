#include "cli/tokenize.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/completion.h"

namespace cli {
namespace {

// A root with a persistent flag and a leaf with a string flag, a switch and a file flag.
struct Tree {
  Command root{"app", "An app"};
  Command* leaf = nullptr;

  Tree() {
    root.AddPersistentFlag({.name = "config-file", .kind = FlagKind::kString, .usage = "Config file"});
    auto grp = std::make_unique<Command>("grp [command]", "A group");
    auto l = std::make_unique<Command>("leaf [filename] [path]", "A leaf");
    l->AddFlag({.name = "name", .shorthand = 'n', .kind = FlagKind::kString, .usage = "A name"});
    l->AddFlag({.name = "on", .shorthand = 'o', .kind = FlagKind::kBool, .usage = "Switch"});
    l->run = [](Context&) {};
    leaf = &grp->Add(std::move(l));
    root.Add(std::move(grp));
  }
};

// One line per token: the flag as written, "?" when the command has no such flag, "=value",
// and where the value came from.
std::string Render(const std::vector<std::string>& words, const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += " ";
    switch (t.kind) {
      case Token::Kind::kArgument: out += "arg:" + words[t.word]; continue;
      case Token::Kind::kTerminator: out += "end"; continue;
      case Token::Kind::kBadSyntax: out += "bad:" + words[t.word]; continue;
      case Token::Kind::kLongFlag: out.append("--").append(t.name); break;
      case Token::Kind::kShortFlag: out.append("-").append(t.name); break;
    }
    if (t.flag == nullptr) out += "?";
    if (t.value) out.append("=").append(*t.value);
    if (t.value_is_next_word) out += "(next)";
    if (t.missing_value) out += "(missing)";
  }
  return out;
}

TEST(Tokenize, ReadsFlagsValuesAndArguments) {
  struct Case {
    std::vector<std::string> words;
    std::string tokens;
  } cases[] = {
      {{"a", "-", ""}, "arg:a arg:- arg:"},
      {{"--name", "x", "a"}, "--name=x(next) arg:a"},
      {{"--name=x=y"}, "--name=x=y"},
      {{"--name="}, "--name="},
      {{"--name"}, "--name(missing)"},
      {{"--on", "a"}, "--on arg:a"},
      {{"--on=false", "a"}, "--on=false arg:a"},
      {{"--config-file", "c"}, "--config-file=c(next)"},
      // A flag the command does not know takes a value, unless written with one.
      {{"--bogus", "x", "a"}, "--bogus?=x(next) arg:a"},
      {{"--bogus=1", "a"}, "--bogus?=1 arg:a"},
      {{"--bogus"}, "--bogus?(missing)"},
      {{"-on", "v", "a"}, "-o -n=v(next) arg:a"},
      {{"-nvalue"}, "-n=value"},
      {{"-n=v"}, "-n=v"},
      {{"-n="}, "-n=="},
      {{"-o=false"}, "-o=false"},
      {{"-n"}, "-n(missing)"},
      {{"-z", "x"}, "-z?=x(next)"},
      {{"-oz", "x"}, "-o -z?=x(next)"},
      {{"-zo", "x"}, "-z? arg:x"},
      {{"--", "-n", "--on", "--"}, "end arg:-n arg:--on arg:--"},
      {{"---x", "--=y", "a"}, "bad:---x bad:--=y arg:a"},
  };
  Tree tree;
  for (const auto& c : cases) {
    EXPECT_EQ(Render(c.words, Tokenize(*tree.leaf, c.words)), c.tokens) << testing::PrintToString(c.words);
  }
}

TEST(Tokenize, LookupParsingAndCompletionReadWordsAlike) {
  // Each line names the leaf and gives it one file argument, with flags written every way: the
  // lookup must find the leaf, parsing must keep the argument, and completion must offer the
  // next argument (the path, no file names) rather than a file or nothing.
  const std::vector<std::vector<std::string>> lines = {
      {"grp", "leaf", "f.json"},
      {"grp", "leaf", "--name", "grp", "f.json"},
      {"grp", "leaf", "--name=grp", "f.json"},
      {"grp", "leaf", "-n", "leaf", "f.json"},
      {"grp", "leaf", "-ongrp", "f.json"},
      {"grp", "leaf", "-on", "grp", "f.json"},
      {"--config-file", "grp", "grp", "leaf", "f.json"},
      {"grp", "--config-file=leaf", "leaf", "f.json"},
      {"grp", "leaf", "--on", "f.json"},
      {"grp", "leaf", "--", "f.json"},
  };
  for (const auto& line : lines) {
    Tree tree;
    Lookup found = FindCommand(tree.root, line);
    EXPECT_EQ(found.command, tree.leaf) << testing::PrintToString(line);
    std::vector<std::string> positional;
    for (const Token& t : Tokenize(*found.command, found.args)) {
      if (t.kind == Token::Kind::kArgument) positional.push_back(found.args[t.word]);
    }
    EXPECT_EQ(positional, std::vector<std::string>{"f.json"}) << testing::PrintToString(line);

    std::vector<std::string> typed = line;
    typed.push_back("");
    Completion done = Complete(tree.root, typed);
    EXPECT_FALSE(done.files) << testing::PrintToString(line);
    EXPECT_TRUE(done.candidates.empty()) << testing::PrintToString(line);
  }
}

TEST(Complete, OffersWhatTheWordBeingTypedCanBe) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> candidates;
    bool files;
  } cases[] = {
      {{"g"}, {"grp"}, false},
      {{"grp", ""}, {"leaf"}, false},
      {{"grp", "leaf", ""}, {}, true},
      {{"grp", "leaf", "--n"}, {"--name"}, false},
      {{"grp", "leaf", "--c"}, {"--config-file"}, false},
      {{"grp", "leaf", "--config-file", ""}, {}, true},
      {{"grp", "leaf", "--config-file=f"}, {}, true},
      {{"grp", "leaf", "--name", ""}, {}, false},
      {{"grp", "leaf", "--name=x", ""}, {}, true},
      {{"grp", "leaf", "--", "--c"}, {}, true},  // past the end of the flags: the file
      {{"grp", "leaf", "--bogus", ""}, {}, false},  // the value of a flag it does not know
      {{"grp", "leaf", "-", ""}, {}, false},        // "-" is the first argument
  };
  for (const auto& c : cases) {
    Tree tree;
    Completion done = Complete(tree.root, c.words);
    EXPECT_EQ(done.candidates, c.candidates) << testing::PrintToString(c.words);
    EXPECT_EQ(done.files, c.files) << testing::PrintToString(c.words);
  }
}

}  // namespace
}  // namespace cli
