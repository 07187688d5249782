// The command tree as users see it: help, usage, errors, streams and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e.h"

namespace {

using testsupport::RunTvane;
using testsupport::Sandbox;

const std::string kRootHelp =
    "\nCLI to interact with various Terravane services.\n\t\n"
    "Configure your Terravane connection using tvane config command. Once \n"
    "you configure your email, password and document_group_id, make sure to \n"
    "run tvane login to get and save a token from the api. From that point \n"
    "you can run searches or use the other commands to interact with the \n"
    "Terravane backend.\n\n";

// Expected in two places: after the root help on standard output, and after an unknown help topic
// on standard error. It spells out the two global flags itself, so a change to them has to be made
// here and in kGlobalFlags.
const std::string kRootUsage =
    "Usage:\n"
    "  tvane [command]\n\n"
    "Available Commands:\n"
    "  autocompletes   Work with autocompletes\n"
    "  batch           Manage batches\n"
    "  batchfile       Work with local Terravane batch files\n"
    "  config          Manage tvane configuration\n"
    "  document        Get information about a document\n"
    "  help            Help about any command\n"
    "  info            Get info about a document group from Terravane\n"
    "  landvalidations Work with land validations\n"
    "  login           Login to TV API and retrieve token\n"
    "  order           Manage orders\n"
    "  search          Search Terravane document group\n"
    "  version         Get current version info\n\n"
    "Flags:\n"
    "      --config-file string         Config settings file (default is $HOME/.tvane.yaml)\n"
    "      --document_group_id string   Document Group ID\n"
    "  -h, --help                       help for tvane\n\n"
    "Use \"tvane [command] --help\" for more information about a command.\n";

// Ends with a single newline. Whatever follows adds its own to get a blank line, as the last line
// of kBatchHelp and the usage errors do.
const std::string kGlobalFlags =
    "Global Flags:\n"
    "      --config-file string         Config settings file (default is $HOME/.tvane.yaml)\n"
    "      --document_group_id string   Document Group ID\n";

// Adjacent literals are joined before + is applied, so the + signs stand only around kGlobalFlags,
// which is a std::string. The name column is as wide as createfromtag, 13 characters, and a longer
// command name would shift every description.
const std::string kBatchHelp =
    "Manage batches\n\n"
    "Usage:\n"
    "  tvane batch [command]\n\n"
    "Available Commands:\n"
    "  create        Create a batch\n"
    "  createfromtag Create a batch from a tag or tags\n"
    "  delete        Delete a batch\n"
    "  export        Export a batch\n"
    "  import        Import to a specific batch\n"
    "  info          Get information about a batch\n"
    "  list          List batches\n"
    "  savetosearch  Save a batch to search\n\n"
    "Flags:\n"
    "  -h, --help   help for batch\n\n" +
    kGlobalFlags +
    "\nUse \"tvane batch [command] --help\" for more information about a command.\n";

// Used for help and for errors alike: help ends right after it, while an error message is followed
// by it and one more newline.
const std::string kBatchInfoUsage =
    "Usage:\n"
    "  tvane batch info [batch id] [flags]\n\n"
    "Flags:\n"
    "  -h, --help   help for info\n\n" +
    kGlobalFlags;

TEST(Cli, NoArgumentsPrintsRootHelp) {
  auto r = RunTvane({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, e2e::kBanner + kRootHelp + kRootUsage);
  EXPECT_EQ(r.err, "");
}

TEST(Cli, GroupsPrintTheirHelpWithoutReadingConfiguration) {
  // An unknown word after a group gives the group's help and status 0, unlike an unknown word at
  // the top level, which is an error. In the last case the flag's value X must not be taken for
  // the command.
  for (auto args : std::vector<std::vector<std::string>>{
           {"batch"}, {"batch", "nothing"}, {"batch", "-h"}, {"--document_group_id", "X", "batch"}}) {
    // Each case gets a new home directory, so a .tvane.yaml created by one run cannot fail the
    // check of the next.
    Sandbox box;
    auto r = box.Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(e2e::Body(r), kBatchHelp) << args[0];
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(box.home() / ".tvane.yaml"));
  }
}

TEST(Cli, HelpCommandFindsNestedCommands) {
  Sandbox box;
  auto r = box.Run({"help", "batch", "import"});
  EXPECT_EQ(r.status, 0);
  // The name column is 11 characters wide here although the longest name, document, has 8, so
  // these lines do not simply follow the longest name as those of kBatchHelp do.
  EXPECT_EQ(e2e::Body(r),
            "Import to a specific batch\n\n"
            "Usage:\n"
            "  tvane batch import [command]\n\n"
            "Available Commands:\n"
            "  document    Import a single document into an existing batch by ID\n"
            "  file        Import a batch file from local system\n"
            "  url         Import a batch file from an HTTPS endpoint\n\n"
            "Flags:\n"
            "  -h, --help   help for import\n\n" +
                kGlobalFlags +
                "\nUse \"tvane batch import [command] --help\" for more information about a command.\n");
}

TEST(Cli, HelpForUnknownTopicGoesToStandardError) {
  auto r = RunTvane({"help", "nosuch", "thing"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, e2e::kBanner);
  // Each topic word gets its own backquotes inside one pair of brackets. The status stays 0
  // although the message goes to standard error, and standard output holds the banner alone.
  EXPECT_EQ(r.err, "Unknown help topic [`nosuch` `thing`]\n" + kRootUsage);
}

TEST(Cli, UnknownCommandSuggestsNearNames) {
  // serch and bach are each one letter short of a command. ver lacks four letters of version but
  // is its beginning, which is also enough for a suggestion. zzzzzz is near nothing, so the
  // message ends without the question.
  struct Case {
    std::string word, suggestion;
  } cases[] = {
      {"serch", "\n\nDid you mean this?\n\tsearch\n"},
      {"ver", "\n\nDid you mean this?\n\tversion\n"},
      {"bach", "\n\nDid you mean this?\n\tbatch\n"},
      {"zzzzzz", ""},
  };
  for (const auto& c : cases) {
    auto r = RunTvane({c.word});
    std::string error = "unknown command \"" + c.word + "\" for \"tvane\"" + c.suggestion;
    EXPECT_EQ(r.status, 1);
    // The error appears on both streams: here with the "Error: " prefix and the hint, and on
    // standard output without them, after the banner.
    EXPECT_EQ(r.err, "Error: " + error + "\nRun 'tvane --help' for usage.\n");
    EXPECT_EQ(r.out, e2e::kBanner + error + "\n");
  }
}

TEST(Cli, TooFewArgumentsAfterLoadingConfiguration) {
  Sandbox box;
  auto r = box.Run({"batch", "info"});
  const std::string error = "requires at least 1 arg(s), only received 0";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: " + error + "\n" + kBatchInfoUsage + "\n");
  EXPECT_EQ(r.out, e2e::kBanner + error + "\n");
  // The file exists although the command failed, so the configuration was loaded before the
  // arguments were counted.
  EXPECT_TRUE(std::filesystem::exists(box.home() / ".tvane.yaml"));
}

TEST(Cli, HelpFlagWinsOverMissingArguments) {
  // The same command without -h fails for lack of a batch id; with it, the help is printed and the
  // status is 0.
  auto r = RunTvane({"batch", "info", "-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::Body(r), "Get information about a batch\n\n" + kBatchInfoUsage);
}

TEST(Cli, FlagErrorsPrintUsage) {
  // The first two cases lack the batch id as well, yet the flag is what gets reported, so flags
  // are parsed before arguments are counted. The third passes x as the id, which leaves the flag
  // without a value as its one fault.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"batch", "info", "--bogus"}, "unknown flag: --bogus"},
      {{"batch", "info", "-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"batch", "info", "x", "--document_group_id"}, "flag needs an argument: --document_group_id"},
  };
  for (const auto& c : cases) {
    auto r = RunTvane(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: " + c.error + "\n" + kBatchInfoUsage + "\n");
    EXPECT_EQ(r.out, e2e::kBanner + c.error + "\n");
  }
}

TEST(Cli, SearchCreateHelpListsItsFlags) {
  auto r = RunTvane({"search", "create", "--help"});
  EXPECT_EQ(r.status, 0);
  // Flags are sorted by their long names, which puts help between grantor and instrumentNumber.
  // The descriptions start three blanks after the longest entry, "--instrumentNumber stringArray",
  // so a longer flag would shift every line.
  EXPECT_EQ(e2e::Body(r),
            "Search document group. See -h for available flags.\n"
            "Multiple values can be separated by comma, or pass the flag in a second time.\n\n"
            "Usage:\n"
            "  tvane search create [flags]\n\n"
            "Flags:\n"
            "      --addition stringArray           Search by addition (allows multiple)\n"
            "      --address stringArray            Search by address (allows multiple)\n"
            "      --batch string                   Set a batch name for a batch to push the results to. "
            "Populate the batch with the results of the search\n"
            "      --book stringArray               Search by book (allows multiple)\n"
            "      --bookType stringArray           Search by book type (allows multiple)\n"
            "      --caseNumber stringArray         Search by to case number (allows multiple)\n"
            "      --city stringArray               Search by city (allows multiple)\n"
            "      --dateFrom stringArray           Search by from date (allows multiple)\n"
            "      --dateTo stringArray             Search by to date (allows multiple)\n"
            "      --debug                          Debug mode. Returns search query, but does not run the "
            "search.\n"
            "      --docids                         Return document IDs instead of the search ID\n"
            "      --fileNumber stringArray         Search by to file number (allows multiple)\n"
            "      --grantee stringArray            Search by grantee (allows multiple)\n"
            "      --grantor stringArray            Search by grantor (allows multiple)\n"
            "  -h, --help                           help for create\n"
            "      --instrumentNumber stringArray   Search by instrument number (allows multiple)\n"
            "      --instrumentType stringArray     Search by instrument type (allows multiple)\n"
            "      --limit int                      Set a custom search record limit (default 2000)\n"
            "      --page stringArray               Search by page (allows multiple)\n"
            "      --state stringArray              Search by state (allows multiple)\n"
            "      --tag stringArray                Search by tag (allows multiple)\n"
            "      --zip stringArray                Search by zip (allows multiple)\n\n" +
                kGlobalFlags);
}

TEST(Cli, VersionPrintsTheVersionText) {
  // An extra word after version is ignored and is not reported as an error.
  for (auto args : std::vector<std::vector<std::string>>{{"version"}, {"version", "other"}}) {
    auto r = RunTvane(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, e2e::kBanner + e2e::kVersion + "\n");
  }
}

}  // namespace
