#include "cmd/common.h"
#include "tvapi/login.h"

namespace cmd {

bool login(Runtime& rt, std::ostream& err, std::string* save_error) {
  std::string token = tvapi::GetToken(Session(rt), rt.store.Get("API_EMAIL"), rt.store.Get("API_PASSWORD")).text;
  if (token.empty()) return false;
  // Sent in a header line with every later request, such a token would add lines of its own.
  if (token.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    err << "The token of the login answer holds a line break or NUL byte; it is not used.\n";
    return false;
  }
  rt.store.Set("API_TOKEN", std::move(token));
  // The token serves this run even when it cannot be kept in the file.
  *save_error = rt.store.Save();
  return true;
}

std::unique_ptr<cli::Command> NewLoginCommand(Runtime& rt) {
  auto cmd = Leaf(rt, "login", "Login to TV API and retrieve token", cli::Command::kNoArgRule,
                  [](cli::Context& ctx, Runtime& r) {
                    if (ctx.Given("password-stdin")) {
                      bool ok = false;
                      std::string password = PasswordFromCommandLine(ctx, r.in, &ok);
                      if (!ok) return;
                      r.store.BindFlag("API_PASSWORD", true, password);
                    }
                    std::string save_error;
                    ctx.out << (login(r, ctx.err, &save_error) ? "Login success." : "Login failed.") << "\n";
                    if (!save_error.empty()) ctx.err << "The token was not saved: " << save_error << "\n";
                  });
  rt.login_email = &StringFlag(*cmd, "email", "Terravane API Email");
  rt.login_password = &StringFlag(*cmd, "password", "Terravane API Password");
  AddPasswordStdinFlag(*cmd);
  return cmd;
}

}  // namespace cmd
