#include "cmd/progress.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace cmd {
namespace {

constexpr char kClear[] = "\r\x1b[K";

// What SIGINT did before the line was shown.
struct sigaction g_previous {};

// Clears the line, then lets SIGINT do what it did before: end the program, or first remove the
// temporary files of base::FileWriter.
extern "C" void ClearAndGoOn(int signal_number) {
  (void)!::write(STDERR_FILENO, kClear, sizeof kClear - 1);
  sigaction(signal_number, &g_previous, nullptr);
  ::raise(signal_number);
}

bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool terminal) : err_(err), shown_(terminal && !DumbTerminal()) {
  if (!shown_) return;
  struct sigaction now {};
  // A program started with SIGINT ignored (nohup, a background job) keeps ignoring it.
  if (sigaction(SIGINT, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = ClearAndGoOn;
  sigemptyset(&action.sa_mask);
  handling_interrupt_ = sigaction(SIGINT, &action, &g_previous) == 0;
}

ProgressLine::~ProgressLine() {
  if (!shown_) return;
  err_ << kClear << std::flush;
  if (handling_interrupt_) sigaction(SIGINT, &g_previous, nullptr);
}

void ProgressLine::Show(std::string_view text) {
  if (shown_) err_ << '\r' << text << "\x1b[K" << std::flush;
}

}  // namespace cmd
