#include "config/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace config {
namespace {

namespace fs = std::filesystem;

std::string SystemError(std::string_view operation, const std::string& path, int error) {
  return std::string(operation) + " " + path + ": " + std::strerror(error);
}

// Follows symbolic links until a path that is none (or does not exist yet).
bool ResolveLinks(std::string* path, std::string* error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(path->c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::error_code code;
    const fs::path target = fs::read_symlink(*path, code);
    if (code) {
      *error = "readlink " + *path + ": " + code.message();
      return false;
    }
    *path = (target.is_absolute() ? target : fs::path(*path).parent_path() / target).string();
  }
  *error = SystemError("open", *path, ELOOP);
  return false;
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = EIO;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    content.emplace();
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) content.reset();
      if (got <= 0) break;
      content->append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  return content;
}

std::string ReplaceFileAtomically(const std::string& path, std::string_view content, bool keep_mode) {
  std::string target = path;
  std::string error;
  if (!ResolveLinks(&target, &error)) return error;
  fs::path folder = fs::path(target).parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = (folder / (fs::path(target).filename().string() + ".tmp-XXXXXX")).string();
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);

  struct stat old;
  const bool existed = stat(target.c_str(), &old) == 0;
  int failure = 0;
  std::string_view operation = "write";
  if (!WriteAll(fd, content)) {
    failure = errno;
  } else if (fchmod(fd, existed && keep_mode ? (old.st_mode & 07777) : 0600) != 0) {
    failure = errno;
    operation = "chmod";
  } else if (fsync(fd) != 0) {
    failure = errno;
    operation = "sync";
  }
  if (failure == 0 && existed && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    // Only a privileged process may give the file away; for others the file stays theirs.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
  }
  if (close(fd) != 0 && failure == 0) {
    failure = errno;
    operation = "close";
  }
  if (failure == 0 && rename(temp.c_str(), target.c_str()) != 0) {
    failure = errno;
    operation = "rename";
  }
  if (failure != 0) {
    unlink(temp.c_str());
    return SystemError(operation, path, failure);
  }
  // Make the rename itself durable; the new content is already on disk.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return "";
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
