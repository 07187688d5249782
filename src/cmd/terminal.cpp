#include "cmd/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace cmd {
namespace {

constexpr char kClearLine[] = "\r\x1b[K";
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// What the terminal is to be given back if a signal ends the run; one at a time.
enum class Undo { kNothing, kClearLine, kRestoreModes };
volatile sig_atomic_t g_undo = static_cast<sig_atomic_t>(Undo::kNothing);
struct termios g_modes {};
struct sigaction g_previous[std::size(kEndingSignals)];

// Gives the terminal back, then lets the signal do what it did before: end the program, or first
// remove the temporary files of base::FileWriter.
extern "C" void UndoAndGoOn(int signal_number) {
  switch (static_cast<Undo>(g_undo)) {
    case Undo::kClearLine: (void)!::write(STDERR_FILENO, kClearLine, sizeof kClearLine - 1); break;
    case Undo::kRestoreModes:
      tcsetattr(STDIN_FILENO, TCSANOW, &g_modes);
      (void)!::write(STDERR_FILENO, "\n", 1);
      break;
    case Undo::kNothing: break;
  }
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal_number) sigaction(signal_number, &g_previous[i], nullptr);
  }
  ::raise(signal_number);
}

// Has the ending signals undo `undo` before they end the run. A signal the program was started
// ignoring (nohup, a background job) stays ignored.
void UndoOnSignals(Undo undo) {
  g_undo = static_cast<sig_atomic_t>(undo);
  struct sigaction action {};
  action.sa_handler = UndoAndGoOn;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction now {};
    if (sigaction(kEndingSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    g_previous[i] = now;
    sigaction(kEndingSignals[i], &action, nullptr);
  }
}

// Puts back what the signals did before UndoOnSignals.
void NothingToUndo() {
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction now {};
    if (sigaction(kEndingSignals[i], nullptr, &now) == 0 && now.sa_handler == UndoAndGoOn) {
      sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    }
  }
  g_undo = static_cast<sig_atomic_t>(Undo::kNothing);
}

bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool terminal) : err_(err), shown_(terminal && !DumbTerminal()) {
  if (shown_) UndoOnSignals(Undo::kClearLine);
}

ProgressLine::~ProgressLine() {
  if (!shown_) return;
  err_ << kClearLine << std::flush;
  NothingToUndo();
}

void ProgressLine::Show(std::string_view text) {
  if (shown_) err_ << '\r' << text << "\x1b[K" << std::flush;
}

PasswordPrompt::PasswordPrompt(std::ostream& err) : err_(err) {
  if (tcgetattr(STDIN_FILENO, &g_modes) != 0) return;  // not a terminal
  struct termios hidden = g_modes;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  UndoOnSignals(Undo::kRestoreModes);
  echo_off_ = tcsetattr(STDIN_FILENO, TCSANOW, &hidden) == 0;
  if (!echo_off_) NothingToUndo();
  err_ << "Password: " << std::flush;
}

PasswordPrompt::~PasswordPrompt() {
  if (!echo_off_) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_modes);
  NothingToUndo();
  // The line break typed was not shown either.
  err_ << '\n' << std::flush;
}

}  // namespace cmd
