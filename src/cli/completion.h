// Shell completion: what may follow a partly typed command line.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {

struct Completion {
  std::vector<std::string> candidates;  // words that may stand in place of the last word
  bool files = false;                   // the last word names a file
};

// Candidates for the last of `words` (the command line after the program's
// name; the last word is the one being typed and may be empty).
Completion Complete(Command& root, const std::vector<std::string>& words);

}  // namespace cli
