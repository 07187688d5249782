/*
 * Runs whole command lines through cli::Run on a small command tree and compares the status, both
 * streams and the error text. Fixture builds the tree; its actions do no work but append a line to
 * ran, and its initializer counts calls in inits, so a test can tell what ran and how far Run got.
 * Flag values stay in the tree after a run, so each case builds a new Fixture. The last test
 * checks the quoting and edit-distance helpers directly.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/text.h"

namespace cli {
namespace {

// A small tree with every kind of flag, a group, a leaf with an argument
// rule and a runnable command that also has a sub-command.
struct Fixture {
  Command root{"app", "An app", "The app.\n\n"};
  std::vector<std::string> ran;  // "path args..." of each run action
  int inits = 0;

  Fixture() {
    root.AddPersistentFlag({.name = "config-file", .kind = FlagKind::kString, .usage = "Config file"});
    auto grp = std::make_unique<Command>("grp [command]", "A group");
    auto leaf = std::make_unique<Command>("leaf [x]", "A leaf");
    leaf->min_args = 1;
    leaf->AddFlag({.name = "name", .shorthand = 'n', .kind = FlagKind::kString, .usage = "A name"});
    leaf->AddFlag({.name = "on", .shorthand = 'o', .kind = FlagKind::kBool, .usage = "Switch"});
    leaf->AddFlag({.name = "yes", .shorthand = 'y', .kind = FlagKind::kBool, .usage = "Yes", .default_value = "true"});
    leaf->AddFlag({.name = "tag", .kind = FlagKind::kStringArray, .usage = "Tags"});
    leaf->AddFlag({.name = "limit", .kind = FlagKind::kInt, .usage = "Limit", .default_value = "2000"});
    leaf->run = Record();
    grp->Add(std::move(leaf));
    root.Add(std::move(grp));
    auto ver = std::make_unique<Command>("version", "Show version");
    ver->run = Record();
    auto check = std::make_unique<Command>("check", "Check it");
    check->run = Record();
    ver->Add(std::move(check));
    root.Add(std::move(ver));
    auto hidden = std::make_unique<Command>("secret", "Hidden");
    // Left out of listings and suggestions but still run when named, which the cases "secret" and
    // "sec" check.
    hidden->hidden = true;
    hidden->run = Record();
    root.Add(std::move(hidden));
    AddHelpCommand(root);
  }

  RunFn Record() {
    return [this](Context& ctx) {
      std::string line = ctx.command.CommandPath();
      for (const auto& a : ctx.args) line += " " + a;
      if (const Flag* f = ctx.FindFlag("tag")) {
        for (const auto& t : f->values) line += " tag=" + t;
      }
      if (ctx.Given("name")) line += " name=" + ctx.String("name");
      // Tests presence, not value: --on=false still records on.
      if (ctx.Given("on")) line += " on";
      // Printed whenever the flag is visible, so each leaf line carries limit=2000 unless the case
      // changes it.
      if (ctx.FindFlag("limit")) line += " limit=" + std::to_string(ctx.Int("limit"));
      if (ctx.Given("config-file")) line += " config=" + ctx.String("config-file");
      ran.push_back(line);
    };
  }

  struct Outcome {
    int status;
    std::string out, err, error;
  };
  Outcome Run(std::vector<std::string> args) {
    std::ostringstream out, err;
    std::string error;
    // The qualified name is needed, since inside Fixture plain Run finds this member. The
    // initializer returns true, as false would end the run before the action.
    int status = cli::Run(root, args, [this](Context&) { ++inits; return true; }, out, err, &error);
    return {status, out.str(), err.str(), error};
  }
};

TEST(CommandLookup, FindsCommandsAndArguments) {
  // Some expected lines need a second look: in "-on v" o is a switch and n takes v, in "-n=v" the
  // equals sign is dropped, and "a,b" stays one tag. "0x10" becomes 16. In the case with "-" and
  // "" the empty argument adds only its separating space, hence the two spaces before limit.
  struct Case {
    std::vector<std::string> args;
    std::string ran;
  } cases[] = {
      {{"grp", "leaf", "a", "b"}, "app grp leaf a b limit=2000"},
      {{"--config-file", "c", "grp", "leaf", "a"}, "app grp leaf a limit=2000 config=c"},
      {{"grp", "--config-file=c", "leaf", "a"}, "app grp leaf a limit=2000 config=c"},
      {{"grp", "leaf", "a", "--name", "x", "-o"}, "app grp leaf a name=x on limit=2000"},
      {{"grp", "leaf", "-n", "leaf", "a"}, "app grp leaf a name=leaf limit=2000"},
      {{"grp", "leaf", "-nvalue", "a"}, "app grp leaf a name=value limit=2000"},
      {{"grp", "leaf", "-n=v", "a"}, "app grp leaf a name=v limit=2000"},
      {{"grp", "leaf", "-on", "v", "a"}, "app grp leaf a name=v on limit=2000"},
      {{"grp", "leaf", "--tag", "a,b", "--tag=c", "x"}, "app grp leaf x tag=a,b tag=c limit=2000"},
      {{"grp", "leaf", "--limit", "0x10", "x"}, "app grp leaf x limit=16"},
      {{"grp", "leaf", "--on=false", "x"}, "app grp leaf x on limit=2000"},
      {{"grp", "leaf", "--", "-n", "--on"}, "app grp leaf -n --on limit=2000"},
      {{"grp", "leaf", "-", ""}, "app grp leaf -  limit=2000"},
      {{"version"}, "app version"},
      {{"version", "check"}, "app version check"},
      {{"version", "other"}, "app version other"},
      {{"secret", "x"}, "app secret x"},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto r = f.Run(c.args);
    EXPECT_EQ(r.status, 0) << c.ran << "\n" << r.err;
    // ASSERT, not EXPECT: the next line indexes ran[0] and must not be reached when ran is empty.
    ASSERT_EQ(f.ran.size(), 1u) << c.ran;
    EXPECT_EQ(f.ran[0], c.ran);
    EXPECT_EQ(f.inits, 1);
  }
}

TEST(CommandErrors, ReportsTextsOnTheRightStreams) {
  // with_usage separates two exits of Run. Lookup errors stop before flags are parsed and only
  // point to --help; later errors print the usage of the leaf. "vers" is suggested by prefix,
  // "GRP" at distance 0 since case is ignored, and "sec" gets nothing because secret is hidden.
  struct Case {
    std::vector<std::string> args;
    std::string error;
    bool with_usage;
  } cases[] = {
      {{"grp", "leaf"}, "requires at least 1 arg(s), only received 0", true},
      {{"grp", "leaf", "--bogus", "x"}, "unknown flag: --bogus", true},
      {{"grp", "leaf", "-z", "x"}, "unknown shorthand flag: 'z' in -z", true},
      {{"grp", "leaf", "-oz", "x"}, "unknown shorthand flag: 'z' in -z", true},
      {{"grp", "leaf", "x", "--name"}, "flag needs an argument: --name", true},
      {{"grp", "leaf", "x", "-n"}, "flag needs an argument: 'n' in -n", true},
      {{"grp", "leaf", "x", "---name"}, "bad flag syntax: ---name", true},
      {{"grp", "leaf", "x", "--limit", "ten"},
       "invalid argument \"ten\" for \"--limit\" flag: strconv.ParseInt: parsing \"ten\": invalid syntax", true},
      {{"grp", "leaf", "x", "-o=maybe"},
       "invalid argument \"maybe\" for \"-o, --on\" flag: strconv.ParseBool: parsing \"maybe\": invalid syntax",
       true},
      {{"grp", "leaf", "x", "--limit=99999999999999999999"},
       "invalid argument \"99999999999999999999\" for \"--limit\" flag: strconv.ParseInt: parsing "
       "\"99999999999999999999\": value out of range",
       true},
      {{"serch"}, "unknown command \"serch\" for \"app\"", false},
      {{"vers"}, "unknown command \"vers\" for \"app\"\n\nDid you mean this?\n\tversion\n", false},
      {{"GRP"}, "unknown command \"GRP\" for \"app\"\n\nDid you mean this?\n\tgrp\n", false},
      {{"sec"}, "unknown command \"sec\" for \"app\"", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto r = f.Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(f.ran.empty());
    EXPECT_EQ(r.out, "");
    if (c.with_usage) {
      std::string expected = "Error: " + c.error + "\n";
      EXPECT_EQ(r.err.substr(0, expected.size()), expected);
      EXPECT_NE(r.err.find("Usage:\n  app grp leaf [x] [flags]\n"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.substr(r.err.size() - 2), "\n\n");
    } else {
      EXPECT_EQ(r.err, "Error: " + c.error + "\nRun 'app --help' for usage.\n");
      EXPECT_EQ(f.inits, 0);
    }
  }
}

TEST(CommandHelp, PrintsHelpWithoutRunning) {
  const std::string grp_help =
      "A group\n\n"
      "Usage:\n"
      "  app grp [command]\n\n"
      "Available Commands:\n"
      "  leaf        A leaf\n\n"
      "Flags:\n"
      "  -h, --help   help for grp\n\n"
      "Global Flags:\n"
      "      --config-file string   Config file\n\n"
      "Use \"app grp [command] --help\" for more information about a command.\n";
  // Five ways to the same text. "nothing" is no child of grp, and only the root rejects unknown
  // names, so it is left as an argument and the help still appears.
  for (auto args : std::vector<std::vector<std::string>>{{"grp"}, {"grp", "nothing"}, {"grp", "-h"},
                                                         {"help", "grp"}, {"help", "grp", "nothing"}}) {
    Fixture f;
    auto r = f.Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, grp_help) << args[0];
    EXPECT_EQ(r.err, "");
    // help is an ordinary command with an action, so the initializer runs for it; the other forms
    // print help before that point.
    EXPECT_EQ(f.inits, args[0] == "help" ? 1 : 0);
  }
}

TEST(CommandHelp, LeafHelpListsFlagsAndDefaults) {
  Fixture f;
  // Works without the argument that min_args asks for, as help is handled before the count. The
  // widest left part is the --tag row with 23 characters, so the 19 characters of the --name row
  // are followed by 23 - 19 + 3 = 7 spaces.
  auto r = f.Run({"grp", "leaf", "--help"});
  EXPECT_EQ(r.out,
            "A leaf\n\n"
            "Usage:\n"
            "  app grp leaf [x] [flags]\n\n"
            "Flags:\n"
            "  -h, --help              help for leaf\n"
            "      --limit int         Limit (default 2000)\n"
            "  -n, --name string       A name\n"
            "  -o, --on                Switch\n"
            "      --tag stringArray   Tags\n"
            "  -y, --yes               Yes (default true)\n\n"
            "Global Flags:\n"
            "      --config-file string   Config file\n");
  EXPECT_TRUE(f.ran.empty());
}

TEST(CommandHelp, RootHelpAndUnknownTopic) {
  // Shared by both halves: on out as part of the root help, and on err after an unknown topic.
  // secret is missing from the list, while help is there although Available refuses it.
  const std::string usage =
      "Usage:\n"
      "  app [command]\n\n"
      "Available Commands:\n"
      "  grp         A group\n"
      "  help        Help about any command\n"
      "  version     Show version\n\n"
      "Flags:\n"
      "      --config-file string   Config file\n"
      "  -h, --help                 help for app\n\n"
      "Use \"app [command] --help\" for more information about a command.\n";
  Fixture f;
  auto r = f.Run({});
  EXPECT_EQ(r.out, "The app.\n\n" + usage);

  Fixture g;
  // The word a`b contains a back quote, so it is shown in double quotes instead.
  r = g.Run({"help", "nope", "a`b"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Unknown help topic [`nope` \"a`b\"]\n" + usage);
}

TEST(CommandHelp, RunnableCommandWithSubcommands) {
  Fixture f;
  // version has both an action and a sub-command, so two usage lines appear, and -h keeps the
  // action from running.
  auto r = f.Run({"version", "-h"});
  EXPECT_EQ(r.out,
            "Show version\n\n"
            "Usage:\n"
            "  app version [flags]\n"
            "  app version [command]\n\n"
            "Available Commands:\n"
            "  check       Check it\n\n"
            "Flags:\n"
            "  -h, --help   help for version\n\n"
            "Global Flags:\n"
            "      --config-file string   Config file\n\n"
            "Use \"app version [command] --help\" for more information about a command.\n");
}

TEST(Text, QuotingAndDistance) {
  // The byte 0xff is not valid UTF-8 and is expected as an escape, while the next line expects é
  // to pass unchanged.
  EXPECT_EQ(Quote("a\"b\\c\n\x01\xff"), "\"a\\\"b\\\\c\\n\\x01\\xff\"");
  EXPECT_EQ(Quote("é"), "\"é\"");
  EXPECT_EQ(QuoteChar('\''), "'\\''");
  EXPECT_EQ(BackQuote("plain word"), "`plain word`");
  EXPECT_EQ(BackQuote("tab\there"), "`tab\there`");
  // A tab may stand between back quotes, but a line break makes the text fall back to double
  // quotes.
  EXPECT_EQ(BackQuote("new\nline"), "\"new\\nline\"");
  EXPECT_EQ(EditDistanceIgnoreCase("serch", "search"), 1);
  EXPECT_EQ(EditDistanceIgnoreCase("SEARCH", "search"), 0);
  EXPECT_EQ(EditDistanceIgnoreCase("", "abc"), 3);
}

}  // namespace
}  // namespace cli
