// What the program shows a person at a terminal on standard error, and takes back when the run
// ends, also by a signal: a line of progress for long work, and the prompt for a password.
#pragma once

#include <termios.h>

#include <ostream>
#include <string_view>

namespace cmd {

// A line of progress, shown when standard error is a terminal (`terminal`) that can take it
// back: TERM is not "dumb". Each Show() replaces the line; it is cleared when the object goes,
// and also when SIGINT, SIGQUIT, SIGTERM or SIGHUP end the run meanwhile, so that the shell's prompt does
// not follow the line. Files to be removed on those signals (base::FileWriter) are opened before
// the line is shown.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool terminal);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool shown() const { return shown_; }
  void Show(std::string_view text);

 private:
  std::ostream& err_;
  bool shown_ = false;
};

// While it lives, and when standard input is a terminal: "Password: " on standard error and the
// terminal's echo off, so that the password typed is not shown. The echo comes back when the
// object goes, and also when SIGINT, SIGQUIT, SIGTERM or SIGHUP end the run meanwhile.
class PasswordPrompt {
 public:
  explicit PasswordPrompt(std::ostream& err);
  ~PasswordPrompt();
  PasswordPrompt(const PasswordPrompt&) = delete;
  PasswordPrompt& operator=(const PasswordPrompt&) = delete;

 private:
  std::ostream& err_;
  bool echo_off_ = false;
};

}  // namespace cmd
