/*
 * Runs the config store against real files in a temporary folder and checks which source wins for
 * a key, which file is picked, and what a save leaves on disk, down to exact text, permission bits
 * and error strings. A typical test writes a file, loads a store over a map that stands in for the
 * process environment, changes values, saves, and then reads the file or loads a second store from
 * it. That second load matters because the first store could answer from its own memory. Later
 * tests run two stores or two locks on one path, to show that one run's save does not undo
 * another's and that a lock follows a replaced file.
 */
#include "config/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/test_folder.h"
#include "config/file_io.h"

namespace config {
namespace {

namespace fs = std::filesystem;

// A fresh folder with a home and a working directory, and a fake environment over them.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    home_ = (root_ / "home").string();
    cwd_ = (root_ / "work").string();
    fs::create_directories(home_);
    fs::create_directories(cwd_);
    vars_["HOME"] = home_;
  }

  // The callback looks in vars_ at each call, so a variable changed after a store is loaded is
  // still seen by its later lookups. It holds a pointer to the fixture, so a store must not
  // outlive the test. A missing entry reads as unset, while an entry of "" reads as set but empty.
  Environment Env() {
    return {[this](const std::string& name) -> std::optional<std::string> {
              const auto it = vars_.find(name);
              if (it == vars_.end()) return std::nullopt;
              return it->second;
            },
            cwd_};
  }

  // A store loaded the way a command run loads it, with the three keys bound to flags not given.
  Store Loaded(const std::string& config_file = "") {
    Store store(Env());
    std::string error;
    // EXPECT rather than ASSERT, because a failed ASSERT does a plain return, which does not
    // compile in a function that returns a Store.
    EXPECT_TRUE(store.Load(config_file, &error)) << error;
    // Binding makes these keys known to the store even when nothing supplies them, which is why
    // the saved files expected below hold lines such as api_password: "".
    for (const char* key : {"API_EMAIL", "API_PASSWORD", "DOCUMENT_GROUP_ID"}) store.BindFlag(key, false, "");
    return store;
  }

  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

  // The temporary stream truncates the file and closes it at the end of the statement, so the text
  // is on disk before the next line runs. The parent folder must exist already.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  // A missing file reads as "", just like an empty one, so tests that must tell them apart also
  // check Mode or fs::exists.
  static std::string Read(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }

  // Keeps the permission, set-id and sticky bits and drops the file type. A failed stat gives 0,
  // so a missing file cannot pass for 0600. Links are followed.
  static unsigned Mode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  // Must stay declared before root_, which is bound to a reference taken from it; members are
  // initialised in the order they are declared.
  base::TestFolder folder_{"tvane-config"};
  const fs::path& root_ = folder_.root();
  std::string home_;
  std::string cwd_;
  std::map<std::string, std::string> vars_;
};

// HOME comes first, then USERPROFILE, then HOMEDRIVE joined to HOMEPATH. A blank value counts as
// missing, so HOME "" with USERPROFILE "/u" gives "/u". The pair needs both halves: "C:" and "\p"
// give "C:\p", but either one alone fails.
TEST(HomeDirTest, FallsBackInOrderAndFailsWhenAllAreBlank) {
  const struct {
    std::map<std::string, std::string> vars;
    std::optional<std::string> home;
  } cases[] = {
      {{{"HOME", "/h"}, {"USERPROFILE", "/u"}}, "/h"},
      {{{"HOME", ""}, {"USERPROFILE", "/u"}, {"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\p"}}, "/u"},
      {{{"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\p"}}, "C:\\p"},
      {{{"HOMEDRIVE", "C:"}, {"HOMEPATH", ""}}, std::nullopt},
      {{{"HOMEPATH", "\\p"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    Environment env{[&c](const std::string& name) -> std::optional<std::string> {
                      const auto it = c.vars.find(name);
                      if (it == c.vars.end()) return std::nullopt;
                      return it->second;
                    },
                    "/"};
    std::string error;
    EXPECT_EQ(HomeDir(env, &error), c.home);
    EXPECT_EQ(error, c.home ? "" : "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank");
  }
}

TEST_F(StoreTest, LoadFailsOnlyWhenTheHomeIsNeededAndMissing) {
  vars_.clear();
  Store store(Env());
  std::string error;
  EXPECT_FALSE(store.Load("", &error));
  EXPECT_EQ(error, "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank");
  error.clear();
  // An explicit file makes the home unnecessary: the variables are still empty, yet this load
  // succeeds. The error is cleared first so that the old message cannot be mistaken for a new one.
  EXPECT_TRUE(store.Load(Path("explicit.yaml"), &error));
  EXPECT_EQ(error, "");
}

// An empty string is a real value when it is set, given as a flag or stored in the file, but an
// empty variable counts as unset. So env "" with file "file" gives "file", while file "" with
// default "default" gives "".
TEST_F(StoreTest, PrecedenceSetThenGivenFlagThenEnvironmentThenFileThenDefault) {
  const struct {
    std::optional<std::string> set;
    std::optional<std::string> flag;  // given on the command line
    std::optional<std::string> env;
    std::optional<std::string> file;
    std::optional<std::string> fallback;
    std::string expected;
  } cases[] = {
      {"set", "flag", "env", "file", "default", "set"},
      {"", "flag", "env", "file", "default", ""},
      {std::nullopt, "flag", "env", "file", "default", "flag"},
      {std::nullopt, "", "env", "file", "default", ""},
      {std::nullopt, std::nullopt, "env", "file", "default", "env"},
      {std::nullopt, std::nullopt, "", "file", "default", "file"},
      {std::nullopt, std::nullopt, std::nullopt, "", "default", ""},
      {std::nullopt, std::nullopt, "", std::nullopt, "default", "default"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // The map lasts through all rows, so without this a row with no variable would see the one
    // from the row before.
    vars_.erase("TERRAVANE_DOCUMENT_GROUP_ID");
    if (c.env) vars_["TERRAVANE_DOCUMENT_GROUP_ID"] = *c.env;
    // The quotes make an empty value a YAML string rather than a null. A row with no file value
    // still writes an empty file, which wipes the previous row's text.
    Write(home_ + "/.tvane.yaml", c.file ? "document_group_id: \"" + *c.file + "\"\n" : "");
    Store store = Loaded();
    // The text "not given" is a marker: it would turn up in the result if the store read the value
    // of a flag that was not given.
    store.BindFlag("document_group_id", c.flag.has_value(), c.flag.value_or("not given"));
    if (c.fallback) store.SetDefault("document_group_id", *c.fallback);
    if (c.set) store.Set("document_group_id", *c.set);
    EXPECT_EQ(store.Get("DOCUMENT_GROUP_ID"), c.expected) << "expected " << c.expected;
  }
}

TEST_F(StoreTest, KeysAreCaseInsensitiveAndSavedInLowerCase) {
  Write(home_ + "/.tvane.yaml", "API_Email: me@x.io\nCOMPANY_ID: c1\n");
  vars_["TERRAVANE_API_TOKEN"] = "tok";
  Store store = Loaded();
  EXPECT_EQ(store.Get("api_email"), "me@x.io");
  EXPECT_EQ(store.Get("Api_EMAIL"), "me@x.io");
  EXPECT_EQ(store.Get("api_Token"), "tok");
  store.Set("Company_Id", "c2");
  EXPECT_EQ(store.Get("COMPANY_ID"), "c2");
  // The token is readable through the environment but is not saved: it is not in the file, not
  // bound to a flag and not set by this run.
  ASSERT_EQ(store.Save(), "");
  EXPECT_EQ(Read(home_ + "/.tvane.yaml"),
            "api_email: me@x.io\napi_password: \"\"\ncompany_id: c2\ndocument_group_id: \"\"\n");
}

// The folder outweighs the extension: work/.tvane beats home/.tvane.json. Within a folder json
// comes before toml and yaml, yml before ini, and the bare name after env. A directory with a
// matching name is passed over, and an unlisted extension such as txt is not found.
TEST_F(StoreTest, SearchesTheWorkingDirectoryThenHomeOverTheExtensionsInOrder) {
  const struct {
    std::vector<std::string> files;
    std::string found;
  } cases[] = {
      {{"home/.tvane.yaml", "work/.tvane.yaml"}, "work/.tvane.yaml"},
      {{"home/.tvane.yaml", "home/.tvane.toml", "home/.tvane.json"}, "home/.tvane.json"},
      {{"home/.tvane.ini", "home/.tvane.yml"}, "home/.tvane.yml"},
      {{"home/.tvane.env", "home/.tvane"}, "home/.tvane.env"},
      {{"work/.tvane", "home/.tvane.json"}, "work/.tvane"},
      {{"work/.tvane.json/", "home/.tvane.yaml"}, "home/.tvane.yaml"},
      {{"work/.tvane.txt"}, ""},
  };
  for (const auto& c : cases) {
    // Both folders are emptied for each row, since files of an earlier row, or a home file created
    // by its load, would change what the search finds.
    fs::remove_all(home_);
    fs::remove_all(cwd_);
    fs::create_directories(home_);
    fs::create_directories(cwd_);
    for (const std::string& file : c.files) {
      if (file.back() == '/') {
        fs::create_directories(Path(file));
      } else {
        // The value names its own file, so Get proves which file was read and not just which was
        // reported. The same YAML line is used even for .json and .env names and reads back, so a
        // file found by the search is not parsed by its extension.
        Write(Path(file), "api_email: from " + file + "\n");
      }
    }
    Store store = Loaded();
    EXPECT_EQ(store.ConfigFileUsed(), c.found.empty() ? "" : Path(c.found));
    EXPECT_EQ(store.Get("api_email"), c.found.empty() ? "" : "from " + c.found);
  }
}

TEST_F(StoreTest, FirstRunCreatesTheHomeFileAndTheSaveFindsIt) {
  Store store = Loaded();
  const std::string created = home_ + "/.tvane.yaml";
  // The load searches before it creates the home file, so it reports no file in use. The save has
  // to search again to find the one just made.
  EXPECT_EQ(store.ConfigFileUsed(), "");
  EXPECT_EQ(Read(created), "");
  EXPECT_EQ(Mode(created), 0600u);

  store.Set("COMPANY_ID", "4444-4444-4444-4444");
  ASSERT_EQ(store.Save(), "");
  EXPECT_EQ(Read(created),
            "api_email: \"\"\napi_password: \"\"\ncompany_id: 4444-4444-4444-4444\ndocument_group_id: \"\"\n");
  EXPECT_EQ(Mode(created), 0600u);

  Store next = Loaded();
  EXPECT_EQ(next.ConfigFileUsed(), created);
  EXPECT_EQ(next.Get("company_id"), "4444-4444-4444-4444");
}

TEST_F(StoreTest, SaveWithNoFileFoundNamesTheFoldersOnce) {
  // The trailing slash spells the working directory differently, yet the message lists the folder
  // once and without the slash.
  vars_["HOME"] = cwd_ + "/";
  Store store = Loaded();
  // The load has just created this file; the save's own search must come up empty for the message
  // to appear.
  fs::remove(cwd_ + "/.tvane.yaml");
  EXPECT_EQ(store.Save(), "Config File \".tvane\" Not Found in [" + cwd_ + "]");

  // A relative home is resolved against the working directory: work/../home becomes the home
  // folder, and the message shows it in that resolved form.
  vars_["HOME"] = "../home";
  Store relative = Loaded();
  fs::remove(home_ + "/.tvane.yaml");
  EXPECT_EQ(relative.Save(), "Config File \".tvane\" Not Found in [" + cwd_ + " " + home_ + "]");
}

// A default alone does not bring a key into the file, so portal_api_base and login_url stay out,
// and so does company_id, which only the environment gives. A key already in the file takes its
// effective value: api_token goes from "stored" to "from-env". The unrelated key extra is carried
// over, and the lines come out sorted.
TEST_F(StoreTest, SaveWritesEffectiveValuesOfKnownKeysOnly) {
  Write(home_ + "/.tvane.yaml",
        "api_token: stored\nindexing_api_base: http://127.0.0.1:9\nextra: kept\n");
  vars_["TERRAVANE_API_TOKEN"] = "from-env";
  vars_["TERRAVANE_API_EMAIL"] = "env@x.io";
  vars_["TERRAVANE_COMPANY_ID"] = "env-company";
  Store store = Loaded();
  store.BindFlag("document_group_id", true, "flag-group");
  store.SetDefault("INDEXING_API_BASE", "https://api.terravane.com/indexing");
  store.SetDefault("PORTAL_API_BASE", "https://portal.terravane.com/api");
  store.SetDefault("LOGIN_URL", "https://api.terravane.com/v1/login");
  EXPECT_EQ(store.Get("portal_api_base"), "https://portal.terravane.com/api");
  EXPECT_EQ(store.Get("indexing_api_base"), "http://127.0.0.1:9");
  ASSERT_EQ(store.Save(), "");
  EXPECT_EQ(Read(home_ + "/.tvane.yaml"),
            "api_email: env@x.io\n"
            "api_password: \"\"\n"
            "api_token: from-env\n"
            "document_group_id: flag-group\n"
            "extra: kept\n"
            "indexing_api_base: http://127.0.0.1:9\n");
}

// Values that a careless writer or reader would change.
const std::map<std::string, std::string> kTrickyValues = {
    {"api_email", "\"quoted\" 'single'"},
    {"api_password", " lead: colon # hash ; semi = eq \\ $x ${y}"},
    {"api_token", "Zoë 日本\nsecond line\ttab"},
    {"company_id", ""},
    {"document_group_id", "true"},
};

// The parameter is the extension put after "conf.", which picks the format of an explicit file.
// Each value runs as its own test with a fresh folder.
class ExplicitFileTest : public StoreTest, public testing::WithParamInterface<std::string> {};

TEST_P(ExplicitFileTest, IsCreatedOwnerOnlyAndReadsBackWhatItSaved) {
  const std::string path = Path("conf." + GetParam());
  Store store = Loaded(path);
  EXPECT_EQ(store.ConfigFileUsed(), path);
  EXPECT_EQ(Mode(path), 0600u);
  for (const auto& [key, value] : kTrickyValues) store.Set(key, value);
  ASSERT_EQ(store.Save(), "");

  // A second store has to get the values from disk. The text "true" must come back as that text,
  // and the newline, tab and leading space must survive in each format.
  Store next = Loaded(path);
  for (const auto& [key, value] : kTrickyValues) EXPECT_EQ(next.Get(key), value) << key;
}

INSTANTIATE_TEST_SUITE_P(EveryExtension, ExplicitFileTest,
                         testing::Values("json", "toml", "yaml", "yml", "properties", "props", "prop", "hcl",
                                         "dotenv", "env", "ini"));

TEST_F(StoreTest, TrickyValuesSurviveTheDefaultYamlAndJsonFiles) {
  for (const std::string name : {".tvane.yaml", ".tvane.json"}) {
    fs::remove(home_ + "/.tvane.yaml");
    // "{}" is an empty mapping in both YAML and JSON, so the same start suits both names.
    Write(home_ + "/" + name, "{}\n");
    Store store = Loaded();
    for (const auto& [key, value] : kTrickyValues) store.Set(key, value);
    ASSERT_EQ(store.Save(), "");
    // The first character tells the format written: '{' for a JSON object, 'a' for YAML, whose
    // first sorted key is api_email.
    EXPECT_EQ(Read(home_ + "/" + name).front(), name == ".tvane.json" ? '{' : 'a');

    Store next = Loaded();
    for (const auto& [key, value] : kTrickyValues) EXPECT_EQ(next.Get(key), value) << name << " " << key;
    fs::remove(home_ + "/" + name);
  }
}

// The type is what follows the last dot of the file name alone, so the dot in "dir.d/conf" does
// not count, while ".tvane" is taken as type "tvane". The load accepts all of these names and
// creates the file; only the save refuses, leaving it empty.
TEST_F(StoreTest, SaveRejectsAnExplicitNameOfUnknownType) {
  const struct {
    std::string name;
    std::string error;
  } cases[] = {
      {"conf", "config file type could not be determined: "},
      {"dir.d/conf", "config file type could not be determined: "},
      {".tvane", "unsupported config type \"tvane\""},
      {"conf.txt", "unsupported config type \"txt\""},
  };
  fs::create_directories(Path("dir.d"));
  for (const auto& c : cases) {
    const std::string path = Path(c.name);
    Store store = Loaded(path);
    EXPECT_TRUE(fs::exists(path)) << "created empty when missing";
    store.Set("api_email", "x");
    // A table entry that ends in a space is a message that goes on with the path, which is not
    // known until the fixture exists.
    const std::string expected = c.error.back() == ' ' ? c.error + path : c.error;
    EXPECT_EQ(store.Save(), expected);
    EXPECT_EQ(Read(path), "");
  }
}

TEST_F(StoreTest, SaveLeavesAWiderExistingFileOwnerOnly) {
  const std::string path = home_ + "/.tvane.yaml";
  Write(path, "api_email: a\n");
  fs::permissions(path, fs::perms(0644));
  Store store = Loaded();
  // This run sets nothing, and the save still narrows the mode from 0644 to 0600.
  ASSERT_EQ(store.Save(), "");
  EXPECT_EQ(Mode(path), 0600u);
}

TEST_F(StoreTest, FailedWriteKeepsTheOldFileWhole) {
  const std::string path = home_ + "/.tvane.yaml";
  const std::string old = "api_email: old@x.io\n";
  Write(path, old);
  Store store = Loaded();
  store.Set("api_token", std::string(4096, 't'));

  // A file size limit makes the write fail part-way, as a full disk would.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  // Only the soft limit is lowered, because a process without privileges could not raise the hard
  // limit again. The 4096-character token is far over 64 bytes, so the write must fail.
  limited.rlim_cur = 64;
  // By default this signal ends the process. Ignored, it lets the write return the "File too
  // large" error that the test expects.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string error = store.Save();
  // The limit covers the whole process, so it is lifted before any check runs; otherwise the
  // test's own output to a file could fail as well.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_EQ(error, "write " + path + ": File too large");
  EXPECT_EQ(Read(path), old);
  // One entry in the folder means that only the config file is there.
  EXPECT_EQ(std::distance(fs::directory_iterator(home_), fs::directory_iterator()), 1) << "temporary file left";
}

// Renaming a new file onto the link's own path would turn the link into a plain file and leave the
// target old. The save must therefore resolve the link first, while ConfigFileUsed goes on naming
// the link.
TEST_F(StoreTest, SaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
  fs::create_directories(Path("real"));
  const std::string target = Path("real/config.yaml");
  const std::string link = home_ + "/.tvane.yaml";
  Write(target, "api_email: old\n");
  fs::create_symlink("../real/config.yaml", link);
  Store store = Loaded();
  EXPECT_EQ(store.ConfigFileUsed(), link);
  store.Set("api_email", "new");
  ASSERT_EQ(store.Save(), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "../real/config.yaml");
  EXPECT_EQ(Read(target), "api_email: new\napi_password: \"\"\ndocument_group_id: \"\"\n");
}

// Loading still succeeds for these files and their keys read as empty, but the store remembers
// that the file was not understood. Saving over it would lose whatever the user had there, so the
// save is refused.
TEST_F(StoreTest, BadFilesReadAsEmptyAndAreNotOverwritten) {
  const struct {
    std::string kind;
    std::string path;
  } cases[] = {
      {"invalid yaml", "bad.yaml"},
      {"not a mapping", "list.yaml"},
      {"deep nesting", "deep.yml"},
      {"directory", "folder.yaml"},
      {"pipe", "pipe.yaml"},
      {"invalid json", "bad.json"},
  };
  Write(Path("bad.yaml"), "api_email: [unclosed\n");
  Write(Path("list.yaml"), "- api_email\n- x\n");
  // A parser that recursed once per bracket without a limit could run out of stack here.
  Write(Path("deep.yml"), std::string(200000, '['));
  fs::create_directories(Path("folder.yaml"));
  // Nothing writes to this pipe, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo(Path("pipe.yaml").c_str(), 0600), 0);
  Write(Path("bad.json"), "{\"api_email\": \"x\"");
  for (const auto& c : cases) {
    const std::string path = Path(c.path);
    // Only regular files are compared, since reading the pipe here would block as well.
    const std::string before = fs::is_regular_file(path) ? Read(path) : "";
    Store store = Loaded(path);
    EXPECT_EQ(store.ConfigFileUsed(), path) << c.kind;
    EXPECT_EQ(store.Get("api_email"), "") << c.kind;
    store.Set("api_email", "new");
    EXPECT_EQ(store.Save(), "config file \"" + path + "\" could not be read; fix or remove it before saving")
        << c.kind;
    if (fs::is_regular_file(path)) {
      EXPECT_EQ(Read(path), before) << c.kind;
    }
  }
}

// The broken file stays the one in use, but it does not count as a successful read, so the home
// file is created just as on a first run.
TEST_F(StoreTest, AFoundFileThatDoesNotParseStillCreatesTheHomeFile) {
  Write(cwd_ + "/.tvane.yaml", "api_email: x\n- y\n");
  Store store = Loaded();
  EXPECT_EQ(store.ConfigFileUsed(), cwd_ + "/.tvane.yaml");
  EXPECT_EQ(store.Get("api_email"), "");
  EXPECT_TRUE(fs::exists(home_ + "/.tvane.yaml"));
}

TEST_F(StoreTest, UnreadableFileReadsAsEmpty) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  const std::string path = home_ + "/.tvane.yaml";
  Write(path, "api_email: hidden\n");
  fs::permissions(path, fs::perms::none);
  // Loaded expects the load to succeed, so a permission failure must show as empty values and not
  // as an error.
  Store store = Loaded();
  EXPECT_EQ(store.Get("api_email"), "");
}

TEST_F(StoreTest, TouchFileCreatesOwnerOnlyAndNeverTruncates) {
  const std::string path = Path("touched");
  // With the mask at 0, the mode seen is exactly the one TouchFile asked for; a strict mask could
  // hide a wider request. The mask is process-wide, so it is put back before other files are made.
  const mode_t old_mask = umask(0);
  EXPECT_EQ(TouchFile(path), "");
  umask(old_mask);
  EXPECT_EQ(Mode(path), 0600u);
  Write(path, "kept");
  EXPECT_EQ(TouchFile(path), "");
  EXPECT_EQ(Read(path), "kept");
  EXPECT_EQ(TouchFile(Path("missing/x")), "open " + Path("missing/x") + ": No such file or directory");
}

// Both stores load t0 and c0. The second saves t1 and g1, then the first saves only its own
// change, c1, over the file as it now stands. Writing back what it had loaded would restore t0,
// and its flag that was not given must not blank g1. The list, which has no plain text value, is
// kept as it was.
TEST_F(StoreTest, SaveAppliesThisRunsChangesOnTopOfWhatAnotherRunSaved) {
  const std::string path = home_ + "/.tvane.yaml";
  Write(path, "api_token: t0\ncompany_id: c0\nlist: [1]\n");
  Store first = Loaded();
  Store second = Loaded();
  second.Set("api_token", "t1");
  second.Set("document_group_id", "g1");
  ASSERT_EQ(second.Save(), "");
  first.Set("company_id", "c1");
  ASSERT_EQ(first.Save(), "");
  EXPECT_EQ(Read(path),
            "api_email: \"\"\napi_password: \"\"\napi_token: t1\ncompany_id: c1\ndocument_group_id: g1\nlist: [1]\n");
  EXPECT_EQ(first.Get("api_token"), "t1") << "the run goes on with what it saved";
}

// A map cannot be read as a plain value, so writing the effective value would replace it with "".
// It gives way only to a value from this run, and the empty variable in the first two rows counts
// as unset.
TEST_F(StoreTest, AListOrMapUnderAKnownKeyStandsUnlessTheRunGivesTheKey) {
  const std::string path = home_ + "/.tvane.yaml";
  const struct {
    std::string env;  // TERRAVANE_API_EMAIL
    std::optional<std::string> set;
    std::string line;
  } cases[] = {
      {"", std::nullopt, "api_email: {a: 1}\n"},
      {"", "x@y", "api_email: x@y\n"},
      {"env@y", std::nullopt, "api_email: env@y\n"},
  };
  for (const auto& c : cases) {
    Write(path, "api_email: {a: 1}\n");
    vars_["TERRAVANE_API_EMAIL"] = c.env;
    Store store = Loaded();
    if (c.set) store.Set("api_email", *c.set);
    ASSERT_EQ(store.Save(), "");
    EXPECT_EQ(Read(path), c.line + "api_password: \"\"\ndocument_group_id: \"\"\n");
  }
}

// A protected key in the working directory's file is ignored unless that directory is the home,
// because the file may have come with the folder and not from the user. The last row reaches home
// through a link, so the folders must be compared by what they resolve to, not by spelling.
TEST_F(StoreTest, ProtectedKeysComeFromTheHomeFileNotTheWorkingDirectory) {
  const std::string work_file = cwd_ + "/.tvane.yaml";
  fs::create_directories(Path("link-parent"));
  fs::create_symlink(home_, Path("link-parent/home-link"));
  const struct {
    std::string name;
    std::string home;  // HOME
    std::string cwd;   // the working directory
    std::string home_text;
    std::string expected;  // login_url
    std::vector<std::string> ignored;
  } cases[] = {
      {"home file", home_, cwd_, "login_url: home\n", "home", {"login_url"}},
      {"no home file", home_, cwd_, "", "default", {"login_url"}},
      {"working directory is home", cwd_, cwd_, "", "work", {}},
      {"home spelt through a link", Path("link-parent/home-link"), home_, "", "work", {}},
  };
  for (const auto& c : cases) {
    fs::remove(home_ + "/.tvane.yaml");
    fs::remove(work_file);
    if (!c.home_text.empty()) Write(home_ + "/.tvane.yaml", c.home_text);
    // The key login_url_other starts with the protected name and must still be read, so protection
    // matches whole keys only. In the last two rows this is also the home file, which is why their
    // home_text is empty.
    Write(c.cwd + "/.tvane.yaml", "login_url: work\nLogin_URL_other: kept\nindexing: x\n");
    vars_["HOME"] = c.home;
    // The rows hold their own copies of the paths, so changing cwd_ does not disturb later rows.
    // It must be set before Env() is called.
    cwd_ = c.cwd;
    Store store(Env());
    store.ProtectKey("LOGIN_URL");
    store.SetDefault("login_url", "default");
    std::string error;
    ASSERT_TRUE(store.Load("", &error));
    EXPECT_EQ(store.Get("LOGIN_URL"), c.expected) << c.name;
    EXPECT_EQ(store.IgnoredKeys(), c.ignored) << c.name;
    EXPECT_EQ(store.Get("login_url_other"), "kept") << c.name;

    // A save writes an ignored key back as the file had it, whatever this run reads for it.
    vars_["TERRAVANE_LOGIN_URL"] = "from-env";
    ASSERT_EQ(store.Save(), "") << c.name;
    vars_.erase("TERRAVANE_LOGIN_URL");
    EXPECT_NE(Read(c.cwd + "/.tvane.yaml").find(c.ignored.empty() ? "login_url: from-env\n" : "login_url: work\n"),
              std::string::npos)
        << c.name;
    // The last row leaves cwd_ at the home folder. The block after the loop needs it back at work,
    // so that its explicit file lies in a working directory that is not the home.
    cwd_ = (root_ / "work").string();
  }

  // A --config-file is the user's own choice, wherever it lies.
  Write(work_file, "login_url: work\n");
  Store store(Env());
  store.ProtectKey("LOGIN_URL");
  std::string error;
  ASSERT_TRUE(store.Load(work_file, &error));
  EXPECT_EQ(store.Get("login_url"), "work");
  EXPECT_TRUE(store.IgnoredKeys().empty());
}

TEST_F(StoreTest, ASaveThatWouldNotReadBackIsRefused) {
  const std::string path = Path("conf.toml");
  Write(path, "a = \"x\"\n");
  Store store = Loaded(path);
  // TOML splits a line at "=", so this key written bare would come back as a different one. The
  // save must notice that and leave the old text whole.
  store.Set("odd=key", "v");
  EXPECT_EQ(store.Save(), "config file \"" + path + "\" cannot hold these values in its format; nothing was saved");
  EXPECT_EQ(Read(path), "a = \"x\"\n");
}

TEST_F(StoreTest, ADefaultJsonFileKeepsItsListsUnlessItIsWrittenAsYaml) {
  const std::string path = home_ + "/.tvane.json";
  fs::remove(home_ + "/.tvane.yaml");
  // The two spaces inside the list are deliberate: they survive the save, so the list is copied as
  // source text and not rebuilt.
  Write(path, "{\"list\": [1,  2], \"api_email\": \"a\"}");
  Store store = Loaded();
  ASSERT_EQ(store.Save(), "");
  EXPECT_EQ(Read(path),
            "{\n  \"api_email\": \"a\",\n  \"api_password\": \"\",\n  \"document_group_id\": \"\",\n"
            "  \"list\": [1,  2]\n}\n");

  // YAML text under a .json name loads, but its list is not carried into a JSON file, even though
  // [1, 2] would look the same in both. The save is refused and the file kept.
  Write(path, "list: [1, 2]\napi_email: a\n");
  Store yaml = Loaded();
  EXPECT_EQ(yaml.Get("api_email"), "a");
  EXPECT_EQ(yaml.Save(), "config file \"" + path + "\" holds lists or maps that cannot be written back in its format");
  EXPECT_EQ(Read(path), "list: [1, 2]\napi_email: a\n");
}

// Whether another open file of the path's current file could take its lock now.
bool LockIsFree(const std::string& path) {
  // An flock lock belongs to the open file description, so a fresh open conflicts with a lock held
  // elsewhere in this same process. A file that cannot be opened also gives false.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  // Closing gives up the lock if it was just taken, so the probe leaves nothing held.
  close(fd);
  return free;
}

// Whether some process waits for a lock on the file with this inode (as /proc/locks lists it).
bool SomeoneWaitsFor(ino_t inode) {
  std::ifstream locks("/proc/locks");
  // The colon and the space fence the number in, so inode 123 does not match 1234 or 4123.
  const std::string suffix = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    // Linux marks a blocked request with "->"; lines without it are locks already held.
    if (line.find("->") != std::string::npos && line.find(suffix) != std::string::npos) return true;
  }
  return false;
}

TEST_F(StoreTest, ALockWaitedForFollowsTheFileThatReplacedTheOneItWaitedOn) {
  const std::string path = Path("shared.yaml");
  Write(path, "one\n");
  // Held in an optional so that reset() can release it at a chosen point, while the waiter is
  // still blocked.
  std::optional<FileLock> first(std::in_place);
  ASSERT_EQ(first->Lock(path, false), "");
  EXPECT_FALSE(LockIsFree(path));

  // The inode is noted before the replacement, after which the path leads to a different file.
  struct stat old_file;
  ASSERT_EQ(stat(path.c_str(), &old_file), 0);
  FileLock second;
  // Starts as a non-empty text, so the later check for "" proves that the thread finished its Lock
  // call. It is read only after join.
  std::string second_error = "not run";
  std::thread waiter([&] { second_error = second.Lock(path, false); });
  // Wait until the second lock waits on the old file, so that the replacement happens under it.
  for (int tries = 0; tries < 5000 && !SomeoneWaitsFor(old_file.st_ino); ++tries) usleep(1000);
  EXPECT_TRUE(SomeoneWaitsFor(old_file.st_ino)) << "the waiter was not seen; the test shows less";
  ASSERT_EQ(ReplaceFileAtomically(path, "two\n"), "");
  // Releasing the old file wakes the waiter with a lock on a file that is no longer at the path.
  // It must see that and lock the new one, or two runs could each hold a lock on a different file.
  first.reset();
  waiter.join();
  EXPECT_EQ(second_error, "");
  EXPECT_FALSE(LockIsFree(path)) << "the second lock is held on the file now at the path";
}

// Each temporary FileLock ends with its statement, so no lock carries over to the next check. The
// pipe is refused even with creation allowed, and without waiting for a writer.
TEST_F(StoreTest, LockCreatesAMissingFileOnlyWhenAskedAndRefusesOtherKinds) {
  EXPECT_EQ(FileLock().Lock(Path("missing.yaml"), false), "open " + Path("missing.yaml") + ": No such file or directory");
  EXPECT_FALSE(fs::exists(Path("missing.yaml")));
  EXPECT_EQ(FileLock().Lock(Path("made.yaml"), true), "");
  EXPECT_EQ(Mode(Path("made.yaml")), 0600u);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(FileLock().Lock(Path("pipe"), true), "lock " + Path("pipe") + ": not a regular file");
}

}  // namespace
}  // namespace config
