// The configuration file, environment and flags as users meet them through config show and set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunOptions;
using testsupport::Sandbox;

std::string Show(const std::string& file, const std::string& email, const std::string& group,
                 const std::string& company, const std::string& token) {
  return "\nUsing config file: " + file + "\n\nAPI_EMAIL: " + email + "\nDOCUMENT_GROUP_ID: " + group +
         "\nCOMPANY_ID: " + company + "\nAPI_TOKEN: " + token + "\n\n";
}

unsigned Mode(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(Config, FirstRunCreatesAnEmptyFileInHome) {
  Sandbox box;
  auto r = box.Run({"config", "show"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::Body(r), Show("", "", "", "", ""));
  fs::path file = box.home() / ".tvane.yaml";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(Sandbox::ReadFile(file), "");
  EXPECT_EQ(Mode(file), 0600u);

  r = box.Run({"config", "show"});
  EXPECT_EQ(e2e::Body(r), Show(file.string(), "", "", "", ""));
}

TEST(Config, SetWritesEveryKnownKeyInOrder) {
  Sandbox box;
  auto r = box.Run({"config", "set", "--company_id", "c-1"});
  EXPECT_EQ(e2e::Body(r), "Config file saved.\n");
  fs::path file = box.home() / ".tvane.yaml";
  EXPECT_EQ(Sandbox::ReadFile(file),
            "api_email: \"\"\napi_password: \"\"\ncompany_id: c-1\ndocument_group_id: \"\"\n");
  EXPECT_EQ(Mode(file), 0600u);

  r = box.Run({"config", "set", "--email", "jane@example.com", "--password", "p: \"x\" #1",
               "--document_group_id", "g-1"});
  EXPECT_EQ(e2e::Body(r), "Config file saved.\n");
  r = box.Run({"config", "show"});
  EXPECT_EQ(e2e::Body(r), Show(file.string(), "jane@example.com", "g-1", "c-1", ""));
  EXPECT_EQ(r.out.find("p: "), std::string::npos) << "the password is never shown";
}

TEST(Config, EmailOrPasswordChangeEmptiesTheToken) {
  Sandbox box;
  fs::path file = box.home() / ".tvane.yaml";
  Sandbox::WriteFile(file, "api_token: tok-12345678\napi_email: a@b\n");
  auto r = box.Run({"config", "set", "--company_id", "c"});
  EXPECT_EQ(e2e::Body(box.Run({"config", "show"})), Show(file.string(), "a@b", "", "c", "********5678"));
  r = box.Run({"config", "set", "--email", "new@b"});
  EXPECT_EQ(e2e::Body(box.Run({"config", "show"})), Show(file.string(), "new@b", "", "c", ""));
  EXPECT_NE(Sandbox::ReadFile(file).find("api_token: \"\"\n"), std::string::npos);
}

TEST(Config, PrecedenceOfEnvironmentFlagsAndFile) {
  Sandbox box;
  fs::path file = box.home() / ".tvane.yaml";
  Sandbox::WriteFile(file, "API_TOKEN: filetoken\nDocument_Group_Id: file-group\n");
  RunOptions env_token{.env = {{"TERRAVANE_API_TOKEN", "envtoken"}, {"TERRAVANE_COMPANY_ID", ""}}};
  auto r = box.Run({"config", "show", "--document_group_id", "flag-group"}, env_token);
  EXPECT_EQ(e2e::Body(r), Show(file.string(), "", "flag-group", "", "****oken"));

  // A save writes the effective values, keys in lower case; the flag's group only on config set.
  r = box.Run({"config", "set", "--company_id", "c"}, env_token);
  EXPECT_EQ(Sandbox::ReadFile(file),
            "api_email: \"\"\napi_password: \"\"\napi_token: envtoken\ncompany_id: c\n"
            "document_group_id: file-group\n");
}

TEST(Config, CurrentDirectoryFileWinsAndTakesTheSave) {
  Sandbox box;
  Sandbox::WriteFile(box.home() / ".tvane.yaml", "company_id: home\n");
  fs::path local = box.work_dir() / ".tvane.yml";
  Sandbox::WriteFile(local, "company_id: local\n");
  auto r = box.Run({"config", "show"});
  EXPECT_EQ(e2e::Body(r), Show(local.string(), "", "", "local", ""));
  box.Run({"config", "set", "--email", "e@x"});
  EXPECT_EQ(Sandbox::ReadFile(box.home() / ".tvane.yaml"), "company_id: home\n");
  EXPECT_NE(Sandbox::ReadFile(local).find("api_email: e@x\n"), std::string::npos);
}

TEST(Config, ExplicitFileWithoutExtensionCannotBeSaved) {
  Sandbox box;
  fs::path file = box.work_dir() / "settings";
  auto r = box.Run({"config", "set", "--company_id", "c", "--config-file", file.string()});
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
  box.Run({"config", "set", "--company_id", "c \"q\"", "--config-file", file.string()});
  auto r = box.Run({"config", "show", "--config-file", file.string()});
  EXPECT_EQ(e2e::Body(r), Show(file.string(), "", "", "c \"q\"", ""));
}

TEST(Config, MissingHomeDirectoryEndsWithStatusOne) {
  RunOptions no_home{.env = {{"HOME", ""}}};
  auto r = testsupport::RunTvane({"config", "show"}, no_home);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::Body(r), "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank\n");
}

TEST(Config, InvalidFileReadsAsEmptyAndIsNotCrashed) {
  Sandbox box;
  fs::path file = box.home() / ".tvane.yaml";
  Sandbox::WriteFile(file, "company_id: [unclosed\n  : :\n");
  auto r = box.Run({"config", "show"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::Body(r), Show(file.string(), "", "", "", ""));
}

}  // namespace
