#include "cmd/root.h"

#include <unistd.h>

#include <iostream>
#include <utility>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "cli/tokenize.h"
#include "cmd/output.h"
#include "net/client.h"
#include "tvapi/session.h"

namespace cmd {
namespace {

constexpr const char* kRootLong =
    "\nCLI to interact with various Terravane services.\n\t\n"
    "Configure your Terravane connection using tvane config command. Once \n"
    "you configure your email, password and document_group_id, make sure to \n"
    "run tvane login to get and save a token from the api. From that point \n"
    "you can run searches or use the other commands to interact with the \n"
    "Terravane backend.\t\n\t";

// A configuration file found in the working directory may not change where the services live:
// anyone who can write there (a cloned repository, a shared folder) would receive the
// credentials and the token.
void SetServiceDefaults(config::Store& store) {
  for (const auto& [key, address] : ServiceAddresses()) {
    store.SetDefault(key, address);
    store.ProtectKey(key);
  }
}

// From here on the process holds the password and the token: a core file (a crash, SIGQUIT)
// must not keep them, nor may another process of the user read them from our memory.
void KeepSecretsOutOfCoreFiles() {
#ifdef __linux__
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

// `tvane --version` runs `tvane version`, as users of other tools expect. The flag is read only
// where the root reads its own flags, and is not listed: the root's help stays as it is.
std::vector<std::string> WithVersionFlag(cli::Command& root, std::vector<std::string> args) {
  if (cli::FindCommand(root, args).command != &root) return args;
  for (const cli::Token& t : cli::Tokenize(root, args)) {
    if (t.kind == cli::Token::Kind::kTerminator) break;
    if (t.kind == cli::Token::Kind::kLongFlag && t.name == "version" && (!t.value || t.value_is_next_word)) {
      args[t.word] = "version";
      break;
    }
  }
  return args;
}

}  // namespace

std::span<const ServiceAddress> ServiceAddresses() {
  static constexpr ServiceAddress kServices[] = {
      {"INDEXING_API_BASE", "https://api.terravane.com/indexing"},
      {"PORTAL_API_BASE", "https://portal.terravane.com/api"},
      {"LOGIN_URL", "https://api.terravane.com/v1/login"},
      {"RELEASE_VERSION_URL", "https://downloads.terravane.com/dist/tvane/VERSION"},
  };
  return kServices;
}

bool initConfig(cli::Context& ctx, Runtime& rt) {
  KeepSecretsOutOfCoreFiles();
  std::string error;
  if (!rt.store.Load(ctx.String("config-file"), &error)) {
    ctx.out << error << "\n";
    return false;
  }
  if (const std::vector<std::string>& ignored = rt.store.IgnoredKeys(); !ignored.empty()) {
    ctx.err << "Ignored ";
    for (size_t i = 0; i < ignored.size(); ++i) ctx.err << (i ? ", " : "") << ignored[i];
    ctx.err << " in " << rt.store.ConfigFileUsed()
            << ": service addresses are taken only from the environment, --config-file or the configuration "
               "file in the home directory\n";
  }
  rt.store.BindFlag("DOCUMENT_GROUP_ID", ctx.Given("document_group_id"), ctx.String("document_group_id"));
  rt.store.BindFlag("API_EMAIL", rt.login_email->given, rt.login_email->value);
  rt.store.BindFlag("API_PASSWORD", rt.login_password->given, rt.login_password->value);
  const auto address = [&rt](const char* key) { return tvapi::Address{rt.store.Get(key), key}; };
  rt.session.emplace(tvapi::Session{.indexing = address("INDEXING_API_BASE"),
                                    .portal = address("PORTAL_API_BASE"),
                                    .login = address("LOGIN_URL"),
                                    .release = address("RELEASE_VERSION_URL"),
                                    .user_agent = rt.user_agent,
                                    .token = rt.store.Get("API_TOKEN"),
                                    .document_group_id = rt.store.Get("DOCUMENT_GROUP_ID"),
                                    .transport = rt.transport,
                                    .diagnostics = ctx.err});
  return true;
}

std::unique_ptr<cli::Command> NewRootCommand(Runtime& rt) {
  auto root = Group("tvane", "Terravane CLI", kRootLong);
  root->AddPersistentFlag({.name = "config-file",
                           .kind = cli::FlagKind::kString,
                           .usage = "Config settings file (default is $HOME/.tvane.yaml)"});
  root->AddPersistentFlag(
      {.name = "document_group_id", .kind = cli::FlagKind::kString, .usage = "Document Group ID"});
  root->Add(NewAutocompletesCommand(rt));
  root->Add(NewBatchCommand(rt));
  root->Add(NewBatchfileCommand(rt));
  root->Add(NewCompletionCommand(rt));
  root->Add(NewConfigCommand(rt));
  root->Add(NewDocumentCommand(rt));
  root->Add(NewInfoCommand(rt));
  root->Add(NewLandvalidationsCommand(rt));
  root->Add(NewLoginCommand(rt));
  root->Add(NewOrderCommand(rt));
  root->Add(NewSearchCommand(rt));
  root->Add(NewVersionCommand(rt));
  root->Add(NewCompleteRequestCommand(rt, *root));
  cli::AddHelpCommand(*root);
  return root;
}

int Execute(const std::string& version, const std::vector<std::string>& command_line, const Console& console,
            net::Transport& transport, config::Environment env) {
  std::ostream& out = console.out;
  std::ostream& err = console.err;
  Runtime rt{.version = version,
             .user_agent = "Terravane CLI (" + version + ")",
             .store = config::Store(std::move(env)),
             .in = console.in,
             .err_is_terminal = console.err_is_terminal,
             .out_is_terminal = console.out_is_terminal,
             .transport = transport};
  SetServiceDefaults(rt.store);
  auto root = NewRootCommand(rt);
  const std::vector<std::string> args = WithVersionFlag(*root, command_line);
  // Completion scripts are sourced by the shell and completion answers are read
  // by it, so these two print nothing but their output.
  std::string first = cli::FindCommand(*root, args).command->CommandPath();
  bool for_shell = first.rfind("tvane completion ", 0) == 0 || first == "tvane __complete";
  if (!for_shell) out << rt.user_agent << "\n--\n";
  std::string error;
  int status = cli::Run(
      *root, args, [&rt](cli::Context& ctx) { return initConfig(ctx, rt); }, out, err, &error);
  if (status != 0 && !error.empty()) out << error << "\n";
  out.flush();
  return status;
}

int Execute(const std::string& version, int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  StandardOutput output;
  std::vector<std::string> args(argv + 1, argv + argc);
  // libcurl is loaded only when the first request goes out.
  net::ClientSettings settings;
  settings.debug_log = net::DebugLogFromEnvironment();
  settings.diagnostics = &std::cerr;
  net::CurlTransport transport(net::FreshConnectionsFromEnvironment(), settings);
  const Console console{std::cin, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1};
  return output.Finish(Execute(version, args, console, transport), std::cerr);
}

}  // namespace cmd
