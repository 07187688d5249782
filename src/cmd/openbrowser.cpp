#include "cmd/openbrowser.h"

#include <spawn.h>

#include "cmd/files.h"

extern char** environ;

namespace cmd {

std::string openbrowser(std::string_view url) {
#ifdef __APPLE__
  const std::string program = "open";
#else
  const std::string program = "xdg-open";
#endif
  std::string arg(url);
  char* argv[] = {const_cast<char*>(program.c_str()), arg.data(), nullptr};
  pid_t pid;
  int e = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  return e ? FileError("start", program, e) : "";
}

}  // namespace cmd
