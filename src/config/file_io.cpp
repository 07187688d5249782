#include "config/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_writer.h"

namespace config {
namespace {

// The configuration's messages keep the system's text as it writes it.
std::string SystemError(std::string_view operation, const std::string& path, int error) {
  return base::FileError(operation, path, error, base::ErrorCase::kAsSystem);
}

}  // namespace

std::string ReplaceFileAtomically(const std::string& path, std::string_view content, bool keep_mode) {
  base::FileWriter file;
  if (file.Open(path, {.mode = 0600, .umask = false, .keep_mode = keep_mode}) && file.Write(content) &&
      file.Commit()) {
    return "";
  }
  return SystemError(file.failed_operation(), path, file.error_number());
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

std::string FileLock::Lock(const std::string& path, bool create) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // Each turn of the loop follows one replacement of the file made while this run waited.
  for (int turn = 0; turn < 1000; ++turn) {
    // Only a regular file is opened: opening a pipe would let its writer go on, to nobody.
    struct stat held;
    if (stat(path.c_str(), &held) == 0 && !S_ISREG(held.st_mode)) return "lock " + path + ": not a regular file";
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return SystemError("open", path, errno);
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      return "lock " + path + ": not a regular file";
    }
    int locked;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const int error = errno;
      close(fd);
      // A file system without locks (some network mounts) is written as it was before locks.
      if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return "";
      return SystemError("lock", path, error);
    }
    struct stat now;
    if (stat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      fd_ = fd;
      return "";
    }
    close(fd);
  }
  return SystemError("lock", path, EAGAIN);
}

}  // namespace config
