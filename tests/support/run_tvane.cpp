/*
 * Starts programs as child processes and collects what they print and how they end. RunProgram
 * talks to the child through three pipes in a poll loop, while TerminalSession uses a
 * pseudo-terminal that is read only when a caller asks. Both build the argument and environment
 * arrays before fork, enter the program through ExecChild and reap it with WaitFor. Sandbox
 * supplies the directories and the environment that either kind of run uses.
 */
#include "support/run_tvane.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/fake_service.h"
#include "support/test_ca.h"

namespace testsupport {
namespace {

// A service address that refuses connections at once.
constexpr const char* kClosedBase = "http://127.0.0.1:1";

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until exec.
// The closing null is the end mark that execve requires.
std::vector<char*> CStrings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Setting -1 makes a second call harmless, and poll skips negative descriptors, so a closed pipe
// drops out of the loop by itself.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The exec of the child; only async-signal-safe calls, as the parent may run threads.
[[noreturn]] void ExecChild(const char* program, char* const* argv, char* const* envp,
                            const char* cwd, int in, int out, int err) {
  // An ignored signal stays ignored across exec, and RunProgram ignores SIGPIPE in the parent; the
  // program should start with the default.
  signal(SIGPIPE, SIG_DFL);
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
  // Comes after the dup2 calls, as it closes their sources too. A stray copy of a pipe's write end
  // in the child could keep some reader from ever seeing the end.
  close_range(3, ~0U, 0);
  if (chdir(cwd) != 0) {
    static const char kMessage[] = "RunProgram: cannot enter the working directory\n";
    (void)!write(2, kMessage, sizeof kMessage - 1);
    _exit(127);
  }
  execve(program, argv, envp);
  static const char kMessage[] = "RunProgram: cannot start the program\n";
  (void)!write(2, kMessage, sizeof kMessage - 1);
  // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
  // the parent.
  _exit(127);
}

// Waits for the child to end; its exit status, or 128 + the signal that ended it.
int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::filesystem::path& cwd,
                     const std::optional<std::string>& input, std::chrono::seconds timeout,
                     const Started& started) {
  // The status stays -1 when a pipe or the fork fails, which tells a run that never started from
  // one that ended.
  RunResult result;
  // Feeding a program that stops reading must give an error, not end the test process.
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text = env;
  std::vector<char*> argv = CStrings(argv_text);
  std::vector<char*> envp = CStrings(env_text);
  const std::string dir = cwd.string();

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) return result;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0)
    ExecChild(program.c_str(), argv.data(), envp.data(), dir.c_str(), in[0], out[1], err[1]);
  // The parent must give up the child's ends: while it held a write end itself, reading would
  // never reach the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int to_child = in[1];
  int from_out = out[0];
  int from_err = err[0];
  if (pid < 0) {
    for (int* fd : {&to_child, &from_out, &from_err}) CloseFd(*fd);
    return result;
  }
  // Called before any input is written and before the child is reaped, so the process id is still
  // valid. The timeout starts counting only after it returns.
  if (started) started(pid);

  const std::string stdin_text = input.value_or("");
  size_t written = 0;
  // Without input the program sees the end of its standard input at once.
  if (stdin_text.empty()) CloseFd(to_child);
  // A blocking write of a large input could wait for a child that is itself waiting for its output
  // to be read.
  if (to_child >= 0) fcntl(to_child, F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[65536];
  // Goes on until both outputs have ended, which may be later than the child's exit if a process
  // it started still holds them.
  while (from_out >= 0 || from_err >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // What was read so far stays in the result.
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd fds[3] = {{from_out, POLLIN, 0}, {from_err, POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (poll(fds, 3, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, hang-up included, because remaining data or the end of the
      // stream both show there.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseFd(i == 0 ? from_out : from_err);
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      // A pipe may take only part. If 65536 of 100000 bytes go through, the next round writes the
      // other 34464.
      const ssize_t n = write(to_child, stdin_text.data() + written, stdin_text.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A program that closed its input gives EPIPE here; feeding stops, but its output is still
      // read.
      if (n < 0 && errno != EAGAIN && errno != EINTR) CloseFd(to_child);
      // Closing is what tells the program that its input is complete.
      if (written == stdin_text.size()) CloseFd(to_child);
    }
  }
  for (int* fd : {&to_child, &from_out, &from_err}) CloseFd(*fd);

  result.status = WaitFor(pid);
  return result;
}

Sandbox::Sandbox() : root_(MakeTempDir("tvane-run-")) {
  home_ = root_ / "home";
  work_ = root_ / "work";
  tmp_ = root_ / "tmp";
  std::error_code ec;
  for (const auto& dir : {home_, work_, tmp_}) std::filesystem::create_directories(dir, ec);
}

Sandbox::~Sandbox() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of the destructor.
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

std::vector<std::string> Sandbox::Environment(const RunOptions& options) const {
  std::vector<std::pair<std::string, std::string>> vars;
  const char* path = std::getenv("PATH");
  vars.emplace_back("PATH", path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  vars.emplace_back("HOME", home_.string());
  vars.emplace_back("TMPDIR", tmp_.string());
  std::string base = kClosedBase;
  if (options.service != nullptr) {
    base = options.https ? options.service->HttpsBase() : options.service->HttpBase();
    // OpenSSL takes its default trusted certificates from the file this variable names.
    if (options.https) vars.emplace_back("SSL_CERT_FILE", options.service->CaFile());
  }
  vars.emplace_back("TERRAVANE_INDEXING_API_BASE", base + "/indexing");
  vars.emplace_back("TERRAVANE_PORTAL_API_BASE", base + "/api");
  vars.emplace_back("TERRAVANE_LOGIN_URL", base + "/v1/login");
  vars.emplace_back("TERRAVANE_RELEASE_VERSION_URL", base + "/dist/tvane/VERSION");
  for (const auto& extra : options.env) {
    // The old entry goes first, so a name appears once in the environment and the last value given
    // wins.
    std::erase_if(vars, [&](const auto& var) { return var.first == extra.first; });
    vars.push_back(extra);
  }
  // Runs after the extra variables are added, so a name found in both lists ends up unset.
  for (const std::string& name : options.unset) {
    std::erase_if(vars, [&](const auto& var) { return var.first == name; });
  }
  std::vector<std::string> env;
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

RunResult Sandbox::Run(const std::vector<std::string>& args, const RunOptions& options) const {
  return RunProgram(TVANE_BINARY, args, Environment(options), work_, options.input, options.timeout,
                    options.started);
}

std::string Sandbox::ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool Sandbox::WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Flushing here lets a write error that buffering would hide count in the result.
  return static_cast<bool>(out.flush());
}

TerminalSession::TerminalSession(const Sandbox& box, const std::vector<std::string>& args, const RunOptions& options) {
  // O_NOCTTY keeps the new terminal from becoming the controlling one of the test process.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  // On failure pid_ stays -1, so reading gives nothing and Finish reports status -1.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
    return;
  }
  std::vector<std::string> argv_text{TVANE_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text = box.Environment(options);
  std::vector<char*> argv = CStrings(argv_text);
  std::vector<char*> envp = CStrings(env_text);
  const std::string dir = box.work_dir().string();
  pid_ = fork();
  if (pid_ == 0) {
    // A session of its own, whose controlling terminal is the one opened first.
    setsid();
    // Opened without O_NOCTTY on purpose: on Linux that makes it the controlling terminal of the
    // new session, so a typed Ctrl-C reaches the program as SIGINT.
    const int terminal = open(name, O_RDWR);
    if (terminal < 0) _exit(127);
    ExecChild(TVANE_BINARY, argv.data(), envp.data(), dir.c_str(), terminal, terminal, terminal);
  }
}

TerminalSession::~TerminalSession() {
  // Finish sets pid_ to -1 after reaping, so this cannot kill an unrelated process that was given
  // the same id.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    WaitFor(pid_);
  }
  CloseFd(master_);
}

bool TerminalSession::ReadSome() {
  if (master_ < 0 || pid_ <= 0) return false;
  pollfd fd{master_, POLLIN, 0};
  // A guard against a program that never shows what the test waits for, not a measure of time.
  if (poll(&fd, 1, 20000) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;  // EIO: every end of the terminal's program side is closed
  shown_.append(buffer, static_cast<size_t>(n));
  return true;
}

// Text read beyond the match is kept for the next call: with "Name: abc" read and "Name: " sought,
// "abc" stays in shown_. If the text never comes, everything read is returned.
std::string TerminalSession::ShownUntil(std::string_view text) {
  while (shown_.find(text) == std::string::npos && ReadSome()) {
  }
  const size_t end = shown_.find(text);
  const size_t cut = end == std::string::npos ? shown_.size() : end + text.size();
  std::string shown = shown_.substr(0, cut);
  shown_.erase(0, cut);
  return shown;
}

void TerminalSession::Type(std::string_view keys) {
  if (master_ >= 0) (void)!write(master_, keys.data(), keys.size());
}

bool TerminalSession::Echoes() const {
  // Terminal modes asked for through the master side are those the program set on its own side.
  termios modes{};
  return master_ >= 0 && tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
}

RunResult TerminalSession::Finish() {
  // Reads to the end before waiting, since a program blocked on a full terminal would never exit.
  // Its standard error is part of `out` here, as both go to the terminal.
  while (ReadSome()) {
  }
  RunResult result;
  result.out = std::move(shown_);
  shown_.clear();
  if (pid_ > 0) result.status = WaitFor(pid_);
  pid_ = -1;
  return result;
}

RunResult RunTvane(const std::vector<std::string>& args, const RunOptions& options) {
  Sandbox sandbox;
  return sandbox.Run(args, options);
}

}  // namespace testsupport
