// A line of progress on standard error for long work, shown only to a person at a terminal.
#pragma once

#include <ostream>
#include <string_view>

namespace cmd {

// The line is shown when standard error is a terminal (`terminal`) that can take it back: TERM is
// not "dumb". Each Show() replaces the line; it is cleared when the object goes, and also when
// SIGINT ends the run meanwhile, so that the shell's prompt does not follow the line. Files to
// be removed on SIGINT (base::FileWriter) are opened before the line is shown.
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
  bool handling_interrupt_ = false;
};

}  // namespace cmd
