#include "config/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_writer.h"

namespace config {
namespace {

std::string SystemError(std::string_view operation, const std::string& path, int error) {
  return std::string(operation) + " " + path + ": " + std::strerror(error);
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
  base::FileWriter file;
  if (file.Open(path, {.mode = 0600, .umask = false, .keep_mode = keep_mode}) && file.Write(content) &&
      file.Commit()) {
    return "";
  }
  return SystemError(file.failed_operation(), path, file.error_number());
}

}  // namespace config
