#include "cmd/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "json/scan.h"

namespace cmd {
namespace {

// Writes all bytes, retrying short writes; returns 0 or the errno of the failure.
int WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Reads the rest of the open file into content (sized once up front from fstat, so that a large
// file is never held twice while the buffer grows, and backed by huge pages, so that filling it
// is not spent in page faults), then closes it. Returns "" or the error text naming path.
std::string ReadAndClose(int fd, const std::string& path, const struct stat* st, std::string* content) {
  if (st != nullptr && S_ISREG(st->st_mode) && st->st_size > 0) {
    json::Reserve(content, content->size() + static_cast<size_t>(st->st_size) + 1);
  }
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return FileError("read", path, e);
    }
    content->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return "";
}

std::string TempDir() {
  const char* dir = std::getenv("TMPDIR");
  std::string d = dir && *dir ? dir : "/tmp";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

}  // namespace

std::string FileError(std::string_view op, std::string_view path, int error_number) {
  std::string text = std::strerror(error_number);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return std::string(op) + " " + std::string(path) + ": " + text;
}

std::string ReadWholeFile(const std::string& path, std::string* content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileError("open", path, errno);
  struct stat st {};
  return ReadAndClose(fd, path, ::fstat(fd, &st) == 0 ? &st : nullptr, content);
}

FileText::~FileText() {
  if (map_) ::munmap(map_, size_);
}

std::string FileText::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileError("open", path, errno);
  struct stat st {};
  const bool examined = ::fstat(fd, &st) == 0;
  if (examined && S_ISREG(st.st_mode) && st.st_size > 0) {
    void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) {
      map_ = map;
      size_ = static_cast<size_t>(st.st_size);
      ::close(fd);
      return "";
    }
  }
  // Not mappable (a pipe, an empty file): read from the descriptor already open.
  return ReadAndClose(fd, path, examined ? &st : nullptr, &read_);
}

std::string WriteWholeFile(const std::string& path, std::string_view content, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return FileError("open", path, errno);
  int e = WriteAll(fd, content);
  if (::close(fd) != 0 && e == 0) e = errno;
  return e ? FileError("write", path, e) : "";
}

std::string WriteTempFile(std::string_view prefix, std::string_view suffix, std::string_view content,
                          std::string* path) {
  std::random_device seed;
  std::mt19937_64 rng(seed());
  std::string dir = TempDir();
  // A name part holding a slash would place the file outside the temporary directory.
  if (prefix.find('/') != std::string_view::npos || suffix.find('/') != std::string_view::npos) {
    return FileError("open", dir + "/" + std::string(prefix) + "*" + std::string(suffix), EINVAL);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = dir + "/" + std::string(prefix) + std::to_string(rng() % 10000000000ULL) + std::string(suffix);
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return FileError("open", candidate, errno);
    }
    int e = WriteAll(fd, content);
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e) return FileError("write", candidate, e);
    *path = candidate;
    return "";
  }
  return FileError("open", dir + "/" + std::string(prefix) + "*" + std::string(suffix), EEXIST);
}

}  // namespace cmd
