/*
 * Builds the config command group, whose show and set commands work on the one settings store held
 * by the runtime. Set copies the given values into that store under their keys and then saves it,
 * while show reads the store back. A new email or password also empties the stored API token, so a
 * login has to follow.
 */
#include "cmd/common.h"

namespace cmd {
namespace {

constexpr const char* kConfigLong =
    "\nBefore you can run the tvane commands, you must set a few required configuration values. \n"
    "These include:\n\n"
    "* email - Your Terravane account email address\n"
    "* password - Your Terravane account password\n"
    "* document_group_id - The document group UUID (plant) you wish to work against\n"
    "* company_id - The company UUID you belong to\n\n"
    "You can set these values using the 'config set' command as follows:\n\n"
    "'tvane config set --email=jane.doe@example.com --password=s3cret "
    "--document_group_id=5555-5555-5555-5555 --company_id=4444-4444-4444-4444'"
    "\n\nOnce you set your configuration values, make sure to run 'tvane login' to retrieve and store an "
    "API token.\n\n"
    "**NOTE**: You can always pass in the --document_group_id flag for any command to temporarily switch "
    "to that document group\n"
    "for one command, without changing your default config.\n\n"
    "Configuration values are stored in a config file. You can specify the location of the config file by "
    "using the \n"
    "--config-file=<SOMEFILE> flag. The default location on Darwin / Linux systems will be ~/.tvane.yaml. "
    "On Windows \n"
    "systems the default location will be .tvane.yaml within the application directory where tvane is "
    "stored. You can \n"
    "also use environment variables to specify the required config values. This allows ease of changing "
    "values with \n"
    "macros. \n\n"
    "Environment variables needed are as follows:\n\n"
    "* TERRAVANE_API_EMAIL\n"
    "* TERRAVANE_API_PASSWORD\n"
    "* TERRAVANE_DOCUMENT_GROUP_ID\n"
    "* TERRAVANE_COMPANY_ID\n";

// Every character of the token but the last four as an asterisk.
std::string MaskToken(const std::string& token) {
  // A token of four characters or fewer is masked whole, since its last four would give all of it
  // away. The early return also keeps the unsigned size() - 4 from wrapping around.
  if (token.size() <= 4) return std::string(token.size(), '*');
  // An eight-character token "abcdef12" comes out as "****ef12".
  return std::string(token.size() - 4, '*') + token.substr(token.size() - 4);
}

// Leaves API_PASSWORD out of the listing and shows the token only masked, so the output does not
// reveal either in full.
void Show(cli::Context& ctx, Runtime& rt) {
  config::Store& s = rt.store;
  ctx.out << "\n"
          << "Using config file: " << s.ConfigFileUsed() << "\n\n"
          << "API_EMAIL: " << s.Get("API_EMAIL") << "\n"
          << "DOCUMENT_GROUP_ID: " << s.Get("DOCUMENT_GROUP_ID") << "\n"
          << "COMPANY_ID: " << s.Get("COMPANY_ID") << "\n"
          << "API_TOKEN: " << MaskToken(s.Get("API_TOKEN")) << "\n\n";
}

void Set(cli::Context& ctx, Runtime& rt) {
  struct Setting {
    const char* flag;
    const char* key;
    // True for the login credentials: a token obtained with the old ones must not outlive them.
    bool clears_token;
  };
  static constexpr Setting kSettings[] = {
      {"email", "API_EMAIL", true},
      {"password", "API_PASSWORD", true},
      {"document_group_id", "DOCUMENT_GROUP_ID", false},
      {"company_id", "COMPANY_ID", false},
  };
  bool ok = false;
  // Settled before the first store.Set, so a failure here leaves both the store and the config
  // file as they were.
  std::string password = PasswordFromCommandLine(ctx, rt.in, &ok);
  if (!ok) return;
  for (const Setting& s : kSettings) {
    // The password comes from the helper, not from its flag, because it may also arrive on
    // standard input. The string_view makes this a comparison of text, not of pointers.
    std::string value = std::string_view(s.flag) == "password" ? password : ctx.String(s.flag);
    // An empty value keeps what is stored, so set cannot blank a setting.
    if (value.empty()) continue;
    rt.store.Set(s.key, value);
    // Happens even when the new value equals the stored one.
    if (s.clears_token) rt.store.Set("API_TOKEN", "");
  }
  std::string error = rt.store.Save();
  ctx.out << (error.empty() ? "Config file saved." : error) << "\n";
}

}  // namespace

std::unique_ptr<cli::Command> NewConfigCommand(Runtime& rt) {
  auto group = Group("config [command]", "Manage tvane configuration", kConfigLong);
  group->Add(Leaf(rt, "show", "Show current configurationn", cli::Command::kNoArgRule, Show));
  auto& set = group->Add(Leaf(rt, "set", "Set configuration values", cli::Command::kNoArgRule, Set,
                              "Make sure to run the tvane login command to retrieve a new token after "
                              "changing settings"));
  StringFlag(set, "email", "Terravane API Email");
  StringFlag(set, "password", "Terravane API Password");
  AddPasswordStdinFlag(set);
  StringFlag(set, "company_id", "Company ID");
  return group;
}

}  // namespace cmd
