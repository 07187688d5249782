#include "base/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "base/text.h"

namespace base {
namespace {

// Reads the rest of the open file into content (sized once up front from fstat, so that a large
// file is never held twice while the buffer grows, and backed by huge pages, so that filling it
// is not spent in page faults), then closes it. Returns "" or the error text naming path.
std::string ReadAndClose(int fd, const std::string& path, const struct stat* st, std::string* content) {
  if (st != nullptr && S_ISREG(st->st_mode) && st->st_size > 0) {
    Reserve(content, content->size() + static_cast<size_t>(st->st_size) + 1);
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

// The mapping being read, for the SIGBUS handler; one at a time.
std::atomic<char*> g_mapped{nullptr};
std::atomic<size_t> g_mapped_size{0};
volatile sig_atomic_t g_mapped_cut = 0;
long g_page_size = 4096;
struct sigaction g_previous_bus {};

// A read of the mapping past the end of a file that another process shortened: the rest of the
// mapping becomes zero pages, so that reading goes on, and the cut is noted for Changed(). Any
// other fault goes to the handler that was there before, by faulting again.
extern "C" void OnBusError(int, siginfo_t* info, void*) {
  char* begin = g_mapped.load();
  const size_t size = g_mapped_size.load();
  char* at = static_cast<char*>(info->si_addr);
  if (begin != nullptr && at >= begin && at < begin + size) {
    char* page = begin + (at - begin) / g_page_size * g_page_size;
    const size_t rest = static_cast<size_t>(begin + size - page);
    if (::mmap(page, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      g_mapped_cut = 1;
      return;
    }
  }
  ::sigaction(SIGBUS, &g_previous_bus, nullptr);
}

// Takes the mapping into the handler's care; false when another mapping already is.
bool GuardMapping(void* map, size_t size) {
  char* expected = nullptr;
  if (!g_mapped.compare_exchange_strong(expected, static_cast<char*>(map))) return false;
  g_mapped_size.store(size);
  g_mapped_cut = 0;
  g_page_size = ::sysconf(_SC_PAGESIZE);
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &g_previous_bus);
  return true;
}

void ReleaseMapping() {
  ::sigaction(SIGBUS, &g_previous_bus, nullptr);
  g_mapped_size.store(0);
  g_mapped.store(nullptr);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

std::string FileError(std::string_view op, std::string_view path, int error_number, ErrorCase error_case) {
  std::string text = std::strerror(error_number);
  if (error_case == ErrorCase::kLower && !text.empty()) text[0] = LowerAscii(text[0]);
  return std::string(op) + " " + std::string(path) + ": " + text;
}

int WriteAll(int fd, std::string_view data) {
  iovec run{const_cast<char*>(data.data()), data.size()};
  return WriteAll(fd, &run, 1);
}

int WriteAll(int fd, iovec* runs, size_t n) {
  for (;;) {
    while (n != 0 && runs->iov_len == 0) ++runs, --n;
    if (n == 0) return 0;
    const ssize_t written = ::writev(fd, runs, static_cast<int>(std::min<size_t>(n, IOV_MAX)));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by another program: wait until it takes more.
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (written < 0) return errno;
    if (written == 0) return EIO;
    // Past the runs written whole, and into the one written in part.
    size_t left = static_cast<size_t>(written);
    while (left != 0 && left >= runs->iov_len) {
      left -= runs->iov_len;
      ++runs, --n;
    }
    if (left != 0) {
      runs->iov_base = static_cast<char*>(runs->iov_base) + left;
      runs->iov_len -= left;
    }
  }
}

std::string ReadWholeFile(const std::string& path, std::string* content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileError("open", path, errno);
  struct stat st {};
  return ReadAndClose(fd, path, ::fstat(fd, &st) == 0 ? &st : nullptr, content);
}

std::optional<std::string> ReadRegularFile(const std::string& path) {
  // Non-blocking, so that opening a pipe of that name cannot hold the program.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  if (!ReadAndClose(fd, path, &st, &content).empty()) return std::nullopt;
  return content;
}

FileText::~FileText() {
  if (map_ == nullptr) return;
  ReleaseMapping();
  ::munmap(map_, size_);
  ::close(fd_);
}

std::string FileText::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileError("open", path, errno);
  struct stat st {};
  const bool examined = ::fstat(fd, &st) == 0;
  if (examined && S_ISREG(st.st_mode) && st.st_size > 0) {
    const size_t size = static_cast<size_t>(st.st_size);
    // Pages come in as they are first read, not all up front: a large file read by two
    // threads has them faulted in on both, rather than on one before either starts.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED && GuardMapping(map, size)) {
      map_ = map;
      size_ = size;
      path_ = path;
      fd_ = fd;
      opened_ = st;
      return "";
    }
    if (map != MAP_FAILED) ::munmap(map, size);
  }
  // Not mappable (a pipe, an empty file): read from the descriptor already open.
  return ReadAndClose(fd, path, examined ? &st : nullptr, &read_);
}

bool FileText::Cut() const { return map_ != nullptr && g_mapped_cut != 0; }

std::string FileText::Changed() const {
  if (map_ == nullptr) return "";
  struct stat now {};
  if (g_mapped_cut == 0 && ::fstat(fd_, &now) == 0 && SameFile(now, opened_)) return "";
  return "read " + path_ + ": file changed while it was read";
}

}  // namespace base
