// The configuration file, environment and flags as users meet them through config show and set.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RunOptions;
using testsupport::Sandbox;

// Builds the whole body expected of config show, blank lines included, so that tests compare it
// exactly. An empty argument means a value that is not set. The token is passed as it is printed,
// already masked, and the password has no line here at all.
std::string Show(const std::string& file, const std::string& email, const std::string& group,
                 const std::string& company, const std::string& token) {
  return "\nUsing config file: " + file + "\n\nAPI_EMAIL: " + email + "\nDOCUMENT_GROUP_ID: " + group +
         "\nCOMPANY_ID: " + company + "\nAPI_TOKEN: " + token + "\n\n";
}

// Keeps the permission bits and drops the file type, so a regular file private to its owner gives
// 0600. The struct starts zeroed: if stat fails the result is 0, which does not match the 0600 the
// tests expect.
unsigned Mode(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(Config, FirstRunCreatesAnEmptyFileInHome) {
  Sandbox box;
  auto r = box.Run({"config", "show"});
  EXPECT_EQ(r.status, 0);
  // The run that creates the file still reports no path, hence the empty first argument.
  EXPECT_EQ(e2e::Body(r), Show("", "", "", "", ""));
  fs::path file = box.home() / ".tvane.yaml";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(Sandbox::ReadFile(file), "");
  // This file can later hold a password and a token, so group and others must get no access from
  // the moment it is created.
  EXPECT_EQ(Mode(file), 0600u);

  // A second process finds the file made by the first, and now its path is printed.
  r = box.Run({"config", "show"});
  EXPECT_EQ(e2e::Body(r), Show(file.string(), "", "", "", ""));
}

TEST(Config, SetWritesEveryKnownKeyInOrder) {
  Sandbox box;
  auto r = box.Run({"config", "set", "--company_id", "c-1"});
  EXPECT_EQ(e2e::Body(r), "Config file saved.\n");
  fs::path file = box.home() / ".tvane.yaml";
  // Four keys are written even when they have no value, in alphabetical order. api_token is not
  // among them: it appears when the file or the environment supplies one.
  EXPECT_EQ(Sandbox::ReadFile(file),
            "api_email: \"\"\napi_password: \"\"\ncompany_id: c-1\ndocument_group_id: \"\"\n");
  EXPECT_EQ(Mode(file), 0600u);

  // The password holds a colon with a blank, double quotes and a blank with "#", which all mean
  // something in YAML. Written without quoting it would damage the file, and the show below would
  // lose values.
  r = box.Run({"config", "set", "--email", "jane@example.com", "--password", "p: \"x\" #1",
               "--document_group_id", "g-1"});
  EXPECT_EQ(e2e::Body(r), "Config file saved.\n");
  r = box.Run({"config", "show"});
  // c-1 comes from the first set, so the second one kept what it was not asked to change.
  EXPECT_EQ(e2e::Body(r), Show(file.string(), "jane@example.com", "g-1", "c-1", ""));
  EXPECT_EQ(r.out.find("p: "), std::string::npos) << "the password is never shown";
}

TEST(Config, EmailOrPasswordChangeEmptiesTheToken) {
  Sandbox box;
  fs::path file = box.home() / ".tvane.yaml";
  Sandbox::WriteFile(file, "api_token: tok-12345678\napi_email: a@b\n");
  auto r = box.Run({"config", "set", "--company_id", "c"});
  // A company change leaves the token alone. The mask keeps the last four characters: tok-12345678
  // has twelve, so eight asterisks and 5678 are printed.
  EXPECT_EQ(e2e::Body(box.Run({"config", "show"})), Show(file.string(), "a@b", "", "c", "********5678"));
  r = box.Run({"config", "set", "--email", "new@b"});
  EXPECT_EQ(e2e::Body(box.Run({"config", "show"})), Show(file.string(), "new@b", "", "c", ""));
  // The key stays in the file with an empty value instead of being removed.
  EXPECT_NE(Sandbox::ReadFile(file).find("api_token: \"\"\n"), std::string::npos);
}

TEST(Config, PrecedenceOfEnvironmentFlagsAndFile) {
  Sandbox box;
  fs::path file = box.home() / ".tvane.yaml";
  // The keys are in mixed case on purpose: they must be matched without regard to case.
  Sandbox::WriteFile(file, "API_TOKEN: filetoken\nDocument_Group_Id: file-group\n");
  // The company variable is present but empty. It must act as if it were not set, so that the
  // later set still saves c.
  RunOptions env_token{.env = {{"TERRAVANE_API_TOKEN", "envtoken"}, {"TERRAVANE_COMPANY_ID", ""}}};
  auto r = box.Run({"config", "show", "--document_group_id", "flag-group"}, env_token);
  // envtoken beats filetoken and shows as four asterisks and "oken"; flag-group beats file-group.
  EXPECT_EQ(e2e::Body(r), Show(file.string(), "", "flag-group", "", "****oken"));

  // A save writes the effective values, keys in lower case; the flag's group only on config set.
  r = box.Run({"config", "set", "--company_id", "c"}, env_token);
  // The token from the environment ends up on disk in place of filetoken. flag-group leaves no
  // trace, since it was given to show, which saves nothing.
  EXPECT_EQ(Sandbox::ReadFile(file),
            "api_email: \"\"\napi_password: \"\"\napi_token: envtoken\ncompany_id: c\n"
            "document_group_id: file-group\n");
}

TEST(Config, CurrentDirectoryFileWinsAndTakesTheSave) {
  Sandbox box;
  Sandbox::WriteFile(box.home() / ".tvane.yaml", "company_id: home\n");
  // This name ends in .yml and the one in home in .yaml, so both spellings are covered.
  fs::path local = box.work_dir() / ".tvane.yml";
  Sandbox::WriteFile(local, "company_id: local\n");
  auto r = box.Run({"config", "show"});
  EXPECT_EQ(e2e::Body(r), Show(local.string(), "", "", "local", ""));
  box.Run({"config", "set", "--email", "e@x"});
  // The save goes to the file that was read, and the home file keeps its exact content.
  EXPECT_EQ(Sandbox::ReadFile(box.home() / ".tvane.yaml"), "company_id: home\n");
  EXPECT_NE(Sandbox::ReadFile(local).find("api_email: e@x\n"), std::string::npos);
}

TEST(Config, ExplicitFileWithoutExtensionCannotBeSaved) {
  Sandbox box;
  fs::path file = box.work_dir() / "settings";
  auto r = box.Run({"config", "set", "--company_id", "c", "--config-file", file.string()});
  // A save that fails still ends with status 0, so the printed text is the sole sign of it. The
  // file itself is created, but stays empty.
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(Sandbox::ReadFile(file), "");
  std::string body = e2e::Body(r);
  EXPECT_NE(body, "Config file saved.\n");
  EXPECT_EQ(body.back(), '\n');
}

TEST(Config, ExplicitJsonFileRoundTrips) {
  Sandbox box;
  fs::path file = box.work_dir() / "conf.json";
  // The blank and the quotes in the value need escaping in JSON. The second process reads it back
  // from disk, so writer and reader are tested together and the layout is left open.
  box.Run({"config", "set", "--company_id", "c \"q\"", "--config-file", file.string()});
  auto r = box.Run({"config", "show", "--config-file", file.string()});
  EXPECT_EQ(e2e::Body(r), Show(file.string(), "", "", "c \"q\"", ""));
}

TEST(Config, MissingHomeDirectoryEndsWithStatusOne) {
  // HOME is set to empty, so there is no place to look for or create the file. Unlike a failed
  // save, this ends the run with status 1.
  RunOptions no_home{.env = {{"HOME", ""}}};
  auto r = testsupport::RunTvane({"config", "show"}, no_home);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::Body(r), "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank\n");
}

TEST(Config, InvalidFileReadsAsEmptyAndIsNotCrashed) {
  Sandbox box;
  fs::path file = box.home() / ".tvane.yaml";
  // The flow list is never closed, so the file does not parse. It is still named in the output,
  // with all values empty.
  Sandbox::WriteFile(file, "company_id: [unclosed\n  : :\n");
  auto r = box.Run({"config", "show"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::Body(r), Show(file.string(), "", "", "", ""));
}

// Runs in which no TERRAVANE_ service address is set in the environment, so that the files decide.
RunOptions FilesDecideAddresses(std::vector<std::pair<std::string, std::string>> env = {}) {
  RunOptions options;
  // The variables are set to empty, not left out, which counts as not set.
  for (const char* key : {"TERRAVANE_INDEXING_API_BASE", "TERRAVANE_PORTAL_API_BASE", "TERRAVANE_LOGIN_URL",
                          "TERRAVANE_RELEASE_VERSION_URL"}) {
    options.env.emplace_back(key, "");
  }
  // The caller's pairs go after the blanks, because a later entry for the same key must win: the
  // case that gives addresses by environment relies on this.
  for (auto& e : env) options.env.push_back(std::move(e));
  return options;
}

TEST(Config, ServiceAddressesAreNotTakenFromAFileInTheWorkingDirectory) {
  // svc must receive all the traffic. The stranger stands behind the addresses in the working
  // directory's file and must never be called, except that some cases have no such file.
  FakeService svc, stranger;
  svc.On("POST", "/v1/login", Answer::Json(R"({"token":"tok-1"})"));
  svc.On("GET", "/indexing/document-groups/g1/batches", Answer::Json("[]"));
  // The two lines are in alphabetical order, as a save writes them, so the saved file can be
  // searched for them as one block.
  const auto addresses = [](const FakeService& s) {
    return "indexing_api_base: " + s.HttpBase() + "/indexing\nlogin_url: " + s.HttpBase() + "/v1/login\n";
  };
  const std::string ours = addresses(svc);
  const std::string theirs = addresses(stranger);
  const std::string others = "api_email: w@x.io\ndocument_group_id: g1\n";
  // Members left out of a row are empty or false. With --config-file the working directory's file
  // holds foreign addresses too, yet no message is expected, because the named file is used
  // instead of it.
  struct Case {
    std::string name;
    std::string work_file;    // .tvane.yaml in the working directory
    std::string home_file;    // .tvane.yaml in the home directory
    std::string named_file;   // a file given with --config-file
    bool environment = false;  // TERRAVANE_LOGIN_URL and TERRAVANE_INDEXING_API_BASE name svc
    bool work_is_home = false;
    bool ignored = false;      // the working directory's addresses are ignored, with a message
  } cases[] = {
      {"home file gives them", theirs + others, ours, "", false, false, true},
      {"environment gives them", theirs + others, "", "", true, false, true},
      {"only the home file", "", ours + others},
      {"--config-file", theirs, "", ours + others},
      {"working directory is home", ours + others, "", "", false, true},
  };
  for (const Case& c : cases) {
    // The services outlive the cases, so old requests are dropped to let the checks below count
    // exactly one login and one list. The stranger is not cleared, as it must stay empty
    // throughout.
    svc.ClearRequests();
    Sandbox box;
    const fs::path work_file = box.work_dir() / ".tvane.yaml";
    if (!c.work_file.empty()) Sandbox::WriteFile(work_file, c.work_file);
    if (!c.home_file.empty()) Sandbox::WriteFile(box.home() / ".tvane.yaml", c.home_file);
    std::vector<std::string> flags;
    if (!c.named_file.empty()) {
      Sandbox::WriteFile(box.work_dir() / "named.yaml", c.named_file);
      flags = {"--config-file", "named.yaml"};
    }
    std::vector<std::pair<std::string, std::string>> env;
    if (c.environment) {
      env = {{"TERRAVANE_LOGIN_URL", svc.HttpBase() + "/v1/login"},
             {"TERRAVANE_INDEXING_API_BASE", svc.HttpBase() + "/indexing"}};
    }
    // One file is now both the working directory's and the home directory's. Its addresses must
    // then be accepted, without a message.
    if (c.work_is_home) env.emplace_back("HOME", box.work_dir().string());
    RunOptions options = FilesDecideAddresses(env);
    // The line break ends the password and is not part of it, as the login body checked below
    // shows.
    options.input = "secret\n";

    const std::string message =
        c.ignored ? "Ignored indexing_api_base, login_url in " + work_file.string() +
                        ": service addresses are taken only from the environment, --config-file or the "
                        "configuration file in the home directory\n"
                  : "";
    // Login has to run before the list: it saves the token tok-1, which the second process then
    // sends as its bearer token.
    std::vector<std::string> login = {"login", "--password-stdin"};
    login.insert(login.end(), flags.begin(), flags.end());
    auto r = box.Run(login, options);
    EXPECT_EQ(e2e::Body(r), "Login success.\n") << c.name;
    EXPECT_EQ(r.err, message) << c.name;
    std::vector<std::string> list = {"batch", "list"};
    list.insert(list.end(), flags.begin(), flags.end());
    r = box.Run(list, options);
    EXPECT_EQ(e2e::Body(r), "[]\n\n") << c.name;
    EXPECT_EQ(r.err, message) << c.name;

    EXPECT_TRUE(stranger.Requests().empty()) << c.name;
    const auto logins = svc.RequestsTo("/v1/login");
    // This stops the test on a wrong count, since the next line reads the first element.
    ASSERT_EQ(logins.size(), 1u) << c.name;
    EXPECT_EQ(logins[0].body, R"({"email":"w@x.io","password":"secret"})") << c.name;
    const auto lists = svc.RequestsTo("/indexing/document-groups/g1/batches");
    ASSERT_EQ(lists.size(), 1u) << c.name;
    EXPECT_EQ(lists[0].Header("Authorization"), "Bearer tok-1") << c.name;
    if (c.ignored) {
      // The login's save writes the ignored addresses back as they were, and no others.
      const std::string saved = Sandbox::ReadFile(work_file);
      EXPECT_NE(saved.find(theirs), std::string::npos) << saved;
      EXPECT_EQ(saved.find(svc.HttpBase()), std::string::npos) << saved;
    }
  }
}

// A YAML node as text that shows everything a reader gets from it: kinds, tags (so a quoted
// scalar differs from a plain one), values and the order of map entries.
std::string Canonical(const YAML::Node& node) {
  switch (node.Type()) {
    // The spellings ~, null and an empty plain value all give the same text.
    case YAML::NodeType::Null: return "~";
    // yaml-cpp tags a plain scalar "?" and a quoted one "!", so 0123 becomes ?'0123' and '0123' in
    // quotes becomes !'0123'. Without the tag, a save that turned a quoted number into a plain one
    // would go unnoticed.
    case YAML::NodeType::Scalar: return node.Tag() + "'" + node.Scalar() + "'";
    case YAML::NodeType::Sequence: {
      std::string out = node.Tag() + "[";
      // An alias is followed to its content at each use, so the text is the same whether the save
      // keeps the alias or writes the content out. Block and flow style do not show either.
      for (const auto& element : node) out += Canonical(element) + ",";
      return out + "]";
    }
    case YAML::NodeType::Map: {
      std::string out = node.Tag() + "{";
      for (const auto& entry : node) out += Canonical(entry.first) + ":" + Canonical(entry.second) + ",";
      return out + "}";
    }
    default: return "?";
  }
}

TEST(Config, SaveWritesListsAndMapsBackUnchanged) {
  const std::string cases[] = {
      // Nested maps and lists, block and flow.
      "api_email: jane@example.com\n"
      "profiles:\n  staging:\n    indexing: https://staging.example/indexing\n    groups: [a, b]\n"
      "  prod: {indexing: \"https://x\", retries: 3}\n"
      "recent:\n  - 7c1e4a52\n  - {id: \"0042\", pinned: true}\n  - []\n  - {}\n  - - - deep\n",
      // Anchors, aliases and merge keys, also from a plain value that the save rewrites.
      "defaults: &defaults\n  timeout: 30\n  tags: [x, y]\n"
      "staging:\n  <<: *defaults\n  timeout: 5\n"
      "mirror: *defaults\nname: &n shared text\nuses: [*n, *defaults, *n]\n",
      // Quoting, escapes, block scalars, tags and keys in any case.
      "API_TOKEN: 'tok''en'\nCompany_ID: \"  spaced  \"\n"
      "Quoted:\n  \"123\": '0123'\n  'true': \"yes\"\n  empty: \"\"\n  nulls: [~, null, '']\n"
      "  hash: \"a # b\"\n  colon: 'a: b'\n  escapes: \"tab\\there\\nnew \\u00e9 \\x01\"\n"
      "  literal: |\n    line one\n      indented\n  folded: >-\n    folded\n    text\n"
      "  tagged: !!str 42\n  custom: !thing {a: 1}\n  binary: !!binary |\n    aGVsbG8g\n    d29ybGQ=\n",
      // A file written as JSON.
      "{\"api_email\": \"a@b\", \"nested\": {\"k\": [1, 2.5, \"x\", null, true]}, \"list\": []}\n",
  };
  for (const std::string& before : cases) {
    Sandbox box;
    const fs::path file = box.home() / ".tvane.yaml";
    Sandbox::WriteFile(file, before);
    auto r = box.Run({"config", "set", "--company_id", "c-1"});
    ASSERT_EQ(e2e::Body(r), "Config file saved.\n") << before;
    const std::string after = Sandbox::ReadFile(file);
    const YAML::Node old_root = YAML::Load(before);
    const YAML::Node new_root = YAML::Load(after);
    // Starts with the keys a save writes in any case. The file's own keys join them below, so the
    // first file gives six: these four, profiles and recent.
    std::set<std::string> keys = {"api_email", "api_password", "company_id", "document_group_id"};
    for (const auto& entry : old_root) {
      std::string key = entry.first.Scalar();
      // A save writes top-level keys in lower case, so the old key is lowered before it is looked
      // up. Keys inside nested maps must keep their case.
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
      keys.insert(key);
      // This value is the one the command changes, so it is checked after the loop. The key was
      // already added to the set and still counts.
      if (key == "company_id") continue;
      ASSERT_TRUE(new_root[key]) << key << " lost from\n" << after;
      // Top-level scalars are compared by value alone, as a save may change their quoting; lists
      // and maps must also keep their tags and order.
      if (entry.second.IsScalar()) {
        EXPECT_EQ(new_root[key].Scalar(), entry.second.Scalar()) << key << " in\n" << after;
      } else {
        EXPECT_EQ(Canonical(new_root[key]), Canonical(entry.second)) << key << " in\n" << after;
      }
    }
    EXPECT_EQ(new_root["company_id"].Scalar(), "c-1");
    EXPECT_EQ(new_root.size(), keys.size()) << after;
    // Keys come in order, one entry each, lower case; a second save changes nothing more.
    std::string previous;
    for (const auto& entry : new_root) {
      // Strictly less rules out duplicates as well as wrong order. The empty start value sorts
      // before the first key.
      EXPECT_LT(previous, entry.first.Scalar()) << after;
      previous = entry.first.Scalar();
    }
    box.Run({"config", "set", "--company_id", "c-1"});
    EXPECT_EQ(Sandbox::ReadFile(file), after);
  }
}

TEST(Config, SaveLayoutOfFlatKeysWithAListAndAMap) {
  Sandbox box;
  const fs::path file = box.home() / ".tvane.yaml";
  // Covers what comparing parsed nodes cannot see: the save drops the comment line, lowers Zone
  // and moves it last, indents the list items, and keeps the flow map and its quotes.
  Sandbox::WriteFile(file, "# my settings\nZone: {b: 2, a: \"1\"}\napi_email: e@x\nlist:\n- one\n- two\n");
  box.Run({"config", "set", "--company_id", "c-1"});
  EXPECT_EQ(Sandbox::ReadFile(file),
            "api_email: e@x\napi_password: \"\"\ncompany_id: c-1\ndocument_group_id: \"\"\n"
            "list:\n  - one\n  - two\nzone: {b: 2, a: \"1\"}\n");
}

// Starts two runs at once in one sandbox and waits for both.
std::pair<testsupport::RunResult, testsupport::RunResult> RunTogether(const Sandbox& box,
                                                                      const std::vector<std::string>& a,
                                                                      const std::vector<std::string>& b) {
  testsupport::RunResult first;
  // The thread writes first through a reference, so the join must come before first is read and
  // before the function returns.
  std::thread other([&] { first = box.Run(a); });
  testsupport::RunResult second = box.Run(b);
  other.join();
  return {first, second};
}

TEST(Config, TwoSavesAtOnceKeepBothChanges) {
  // A lost update depends on timing, so one round proves little. The values differ by round to
  // tell the runs apart.
  for (int round = 0; round < 6; ++round) {
    Sandbox box;
    const fs::path file = box.home() / ".tvane.yaml";
    Sandbox::WriteFile(file, "api_token: kept\nextra: [1]\n");
    const std::string company = "c-" + std::to_string(round);
    const std::string group = "g-" + std::to_string(round);
    // The two runs change different keys. If one saved over the other from an earlier read, its
    // rival's key would come out empty.
    auto [a, b] = RunTogether(box, {"config", "set", "--company_id", company},
                              {"config", "set", "--document_group_id", group});
    EXPECT_EQ(e2e::Body(a), "Config file saved.\n");
    EXPECT_EQ(e2e::Body(b), "Config file saved.\n");
    EXPECT_EQ(Sandbox::ReadFile(file), "api_email: \"\"\napi_password: \"\"\napi_token: kept\ncompany_id: " + company +
                                           "\ndocument_group_id: " + group + "\nextra: [1]\n")
        << "round " << round;
    // Temporary or lock files that a save may use in the home directory must be gone once both
    // runs have ended.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(box.home())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{".tvane.yaml"}) << "nothing is left beside the file";
  }
}

}  // namespace
