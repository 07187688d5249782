#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

class FakeService;

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended the program
  bool timed_out = false;
};

// Called with the process id of a program just started, e.g. to send it a signal later.
using Started = std::function<void(pid_t)>;

// Runs a program with an argument vector (no shell), exactly the given environment
// ("NAME=value" entries) and working directory, feeding it `input` on standard input. Standard
// output and error are read concurrently, so large outputs cannot block it; a program still
// running after `timeout` is killed.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::filesystem::path& cwd,
                     const std::optional<std::string>& input = std::nullopt,
                     std::chrono::seconds timeout = std::chrono::seconds(60), const Started& started = nullptr);

struct RunOptions {
  // Extra environment variables; they replace any variable of the same name set by the sandbox.
  std::vector<std::pair<std::string, std::string>> env;
  // Variables the run goes without, those the sandbox sets included.
  std::vector<std::string> unset;
  std::optional<std::string> input;
  // The service the address keys point at; without one they point at a closed loopback port,
  // so that no test ever reaches the real services.
  const FakeService* service = nullptr;
  bool https = false;  // use the service's HTTPS side and trust its test CA
  std::chrono::seconds timeout{60};
  Started started;  // told the program's process id once it runs
};

// A fresh HOME, working directory and TMPDIR for runs of the program, kept until the object goes
// so that a test can look at the files a run left.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& work_dir() const { return work_; }
  const std::filesystem::path& tmp_dir() const { return tmp_; }

  // The environment of a run: PATH, HOME, TMPDIR, the four service addresses, SSL_CERT_FILE for
  // HTTPS, then the options' own variables.
  std::vector<std::string> Environment(const RunOptions& options) const;

  // Runs the built program (TVANE_BINARY) in the working directory.
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) const;

  // Reads a file whole; empty when it cannot be read.
  static std::string ReadFile(const std::filesystem::path& path);
  static bool WriteFile(const std::filesystem::path& path, const std::string& content);

 private:
  std::filesystem::path root_;
  std::filesystem::path home_;
  std::filesystem::path work_;
  std::filesystem::path tmp_;
};

// The built program run in a sandbox with a terminal of its own (a pseudo-terminal) as standard
// input, output and error, driven as a person at it would: reading what it shows, typing keys.
class TerminalSession {
 public:
  TerminalSession(const Sandbox& box, const std::vector<std::string>& args, const RunOptions& options = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // What the terminal shows from where the last call stopped up to `text` (included), or up to
  // the program's end when it never shows it.
  std::string ShownUntil(std::string_view text);
  // Keys typed at the terminal: "\x03" is Ctrl-C.
  void Type(std::string_view keys);
  // Whether the terminal shows what is typed.
  bool Echoes() const;
  // Waits for the end: what the terminal showed since the last call, and the exit status.
  RunResult Finish();

 private:
  bool ReadSome();

  int master_ = -1;
  pid_t pid_ = -1;
  std::string shown_;
};

// Runs the built program once in a sandbox of its own that is removed afterwards.
RunResult RunTvane(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace testsupport
