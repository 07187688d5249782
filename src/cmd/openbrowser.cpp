#include "cmd/openbrowser.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>

#include "base/file_io.h"

extern char** environ;

namespace cmd {

std::string openbrowser(std::string_view url, std::string* hint) {
#ifdef __APPLE__
  const std::string program = "open";
#else
  const std::string program = "xdg-open";
#endif
  std::string arg(url);
  char* argv[] = {const_cast<char*>(program.c_str()), arg.data(), nullptr};
  // The viewer lives on its own: a session of its own (no signal of the caller's terminal
  // reaches it) and standard streams on /dev/null, so that whoever reads our output does not
  // wait for the viewer to exit.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
#ifdef POSIX_SPAWN_SETSID
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
#endif
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Nothing else of ours (a connection to the service, say) goes with it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  pid_t pid;
  int e = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (e == ENOENT && hint != nullptr) *hint = "Hint: no viewer was found: " + program + " is not on PATH";
  return e ? base::FileError("start", program, e) : "";
}

}  // namespace cmd
