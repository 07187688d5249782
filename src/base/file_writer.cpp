#include "base/file_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace base {
namespace {

// Signals on which a temporary file is removed before the program ends.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The names of the temporary files that exist now, for the signal handler. Lock-free atomics, so
// that the handler may read them whenever it interrupts the program.
constexpr int kSlots = 16;
std::atomic<const char*> g_temporary[kSlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

// Threads between creating a temporary file and registering its name, and whether an ending
// signal has come. Holding signals back keeps the handler out of the thread that creates the
// file, but not out of the others: there the handler waits for every file being created to be
// registered, and a file is no longer created once it has begun.
std::atomic<int> g_creating{0};
std::atomic<bool> g_ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  g_ending.store(true);
  while (g_creating.load() != 0) {
  }
  for (auto& slot : g_temporary) {
    if (const char* name = slot.load()) ::unlink(name);
  }
  // Ends the program by the same signal, as it would have ended without this handler.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Installs the handler for the signals whose action is still the default one (a signal that the
// program was started ignoring, as under nohup, stays ignored). SIGXFSZ is ignored, so that a file
// size limit makes write() fail and the temporary file is removed like after any other failed
// write.
void InstallHandlers() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndEnd;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
  for (int s : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) sigaction(s, &action, nullptr);
  }
  struct sigaction old {};
  if (sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
}

// Holds the ending signals back from this thread for its lifetime, so that a temporary file and
// its registration come and go together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

int Register(const char* name) {
  for (int i = 0; i < kSlots; ++i) {
    const char* empty = nullptr;
    if (g_temporary[i].compare_exchange_strong(empty, name)) return i;
  }
  return -1;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links until a path that is none (or does not exist yet); 0 or the errno.
int ResolveLinks(std::string* path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(path->c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path->c_str(), target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= target.size()) return ENAMETOOLONG;
    target.resize(static_cast<size_t>(n));
    *path = target.starts_with('/') ? target : Folder(*path) + "/" + target;
  }
  return ELOOP;
}

std::string RandomDigits() {
  // One generator per thread: files may be written on several threads at once.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::to_string(rng() % 10000000000ULL);
}

}  // namespace

std::string TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

FileWriter::~FileWriter() { Abandon(); }

bool FileWriter::Fail(std::string_view op, int error_number) {
  failed_op_ = std::string(op);
  error_ = error_number;
  Abandon();
  return false;
}

std::string FileWriter::folder() const { return unique_ ? unique_folder_ : Folder(target_.empty() ? path_ : target_); }

std::string FileWriter::Error() const { return failed_op_.empty() ? "" : FileError(failed_op_, path_, error_); }

bool FileWriter::CreateTemporary(const std::string& folder, std::string_view name) {
  // A name near the system's limit still leaves room for the temporary file's ending.
  temp_ = folder + "/" + std::string(name.substr(0, 200)) + ".tmp-XXXXXX";
  InstallHandlers();
  SignalsHeld held;
  g_creating.fetch_add(1);
  if (g_ending.load()) {
    // The program is ending by a signal handled on another thread.
    g_creating.fetch_sub(1);
    temp_.clear();
    return Fail("open", EINTR);
  }
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  const int error_number = errno;
  if (fd_ >= 0) slot_ = Register(temp_.c_str());
  g_creating.fetch_sub(1);
  if (fd_ < 0) {
    temp_.clear();
    return Fail("open", error_number);
  }
  return true;
}

void FileWriter::ForgetTemporary() {
  if (slot_ >= 0) g_temporary[slot_].store(nullptr);
  slot_ = -1;
  temp_.clear();
}

void FileWriter::RemoveTemporary() {
  SignalsHeld held;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  ForgetTemporary();
}

void FileWriter::Reset() {
  Abandon();
  path_.clear();
  target_.clear();
  unique_folder_.clear();
  unique_prefix_.clear();
  unique_suffix_.clear();
  unique_ = in_place_ = committed_ = existed_ = false;
  options_ = Options();
  existing_ = {};
  failed_op_.clear();
  error_ = 0;
}

bool FileWriter::Open(const std::string& path, const Options& options) {
  Reset();
  path_ = path;
  options_ = options;
  if (path.empty()) return Fail("open", ENOENT);
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Fail("open", EISDIR);
    if (!S_ISREG(info.st_mode)) {
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) return Fail("open", errno);
      in_place_ = true;
      return true;
    }
    // Replacing a file takes what writing into it takes: a file this process may not write
    // (its mode, a read-only file system) stays as it is.
    const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return Fail("open", errno);
    ::close(probe);
    existed_ = true;
    existing_ = info;
  }
  target_ = path;
  if (int e = ResolveLinks(&target_)) return Fail("open", e);
  return CreateTemporary(Folder(target_), NamePart(target_));
}

bool FileWriter::OpenUnique(const std::string& folder, std::string_view prefix, std::string_view suffix) {
  Reset();
  unique_ = true;
  unique_folder_ = folder;
  unique_prefix_ = std::string(prefix);
  unique_suffix_ = std::string(suffix);
  // A name part holding a slash would place the file outside the folder.
  if (prefix.find('/') != std::string_view::npos || suffix.find('/') != std::string_view::npos) {
    path_ = folder + "/" + unique_prefix_ + "*" + unique_suffix_;
    return Fail("open", EINVAL);
  }
  path_ = folder + "/" + unique_prefix_ + RandomDigits() + unique_suffix_;
  return CreateTemporary(folder, ".tvane");
}

bool FileWriter::Write(std::string_view piece) {
  if (fd_ < 0 || committed_) return false;
  if (int e = WriteAll(fd_, piece)) return Fail("write", e);
  return true;
}

// Gives the temporary file a free name of the unique pattern without ever replacing a file: a
// rename that refuses to replace, or, where the file system has none, a hard link.
bool FileWriter::PlaceUnique() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (attempt > 0) path_ = unique_folder_ + "/" + unique_prefix_ + RandomDigits() + unique_suffix_;
    SignalsHeld held;
    int rc = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      rc = ::link(temp_.c_str(), path_.c_str());
      if (rc == 0) ::unlink(temp_.c_str());
    }
    if (rc == 0) {
      ForgetTemporary();
      return true;
    }
    if (errno != EEXIST) return Fail("rename", errno);
  }
  return Fail("rename", EEXIST);
}

bool FileWriter::Commit() {
  if (fd_ < 0 || committed_) return false;
  if (in_place_) {
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return Fail("close", errno);
    committed_ = true;
    return true;
  }
  if (!unique_) {
    const mode_t mode = existed_ && options_.keep_mode ? existing_.st_mode & 07777
                        : options_.umask              ? options_.mode & ~CurrentUmask()
                                                      : options_.mode;
    if (::fchmod(fd_, mode) != 0) return Fail("chmod", errno);
    if (existed_ && (existing_.st_uid != ::geteuid() || existing_.st_gid != ::getegid())) {
      // Only a privileged process may give the file away; for others the file stays theirs.
      if (::fchown(fd_, existing_.st_uid, existing_.st_gid) != 0) errno = 0;
    }
    if (::fsync(fd_) != 0) return Fail("sync", errno);
  }
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return Fail("close", errno);
  if (unique_) {
    if (!PlaceUnique()) return false;
    committed_ = true;
    return true;
  }
  {
    SignalsHeld held;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail("rename", errno);
    ForgetTemporary();
  }
  committed_ = true;
  // Makes the rename itself durable; the content is already on disk.
  const int folder = ::open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool FileWriter::Clear() {
  if (fd_ < 0 || committed_) return false;
  if (in_place_) return true;
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return Fail("write", errno);
  return true;
}

void FileWriter::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty() || slot_ >= 0) RemoveTemporary();
}

std::string ReplaceFile(const std::string& path, std::string_view content, const FileWriter::Options& options) {
  FileWriter file;
  if (file.Open(path, options) && file.Write(content) && file.Commit()) return "";
  return file.Error();
}

}  // namespace base
