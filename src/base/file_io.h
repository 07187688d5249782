// Reading files whole, writing all of a buffer, and the one phrasing of a failed file operation.
// Files that must appear whole are written with FileWriter (base/file_writer.h).
#pragma once

#include <sys/stat.h>
#include <sys/uio.h>

#include <optional>
#include <string>
#include <string_view>

namespace base {

// How the system's text of an error is put: starting in lower case, as the commands' messages
// put it ("open a.json: no such file or directory"), or as the system writes it, as the
// configuration's messages put it ("open a.yaml: No such file or directory").
enum class ErrorCase { kLower, kAsSystem };

// The text of a failed file operation: "<op> <path>: <system error>".
std::string FileError(std::string_view op, std::string_view path, int error_number,
                      ErrorCase error_case = ErrorCase::kLower);

// Writes all of data to fd, going on after interrupted and short writes and waiting while a
// non-blocking descriptor is full. Returns 0 or the errno of the failure.
int WriteAll(int fd, std::string_view data);

// WriteAll for the runs[0..n) one after another, written together (writev), as many at a time
// as the system takes. The runs are used up as they are written.
int WriteAll(int fd, iovec* runs, size_t n);

// Reads the whole file at path, appending it to *content; returns "" or the error text (as
// FileError puts it). What was read before a failure stays in *content.
std::string ReadWholeFile(const std::string& path, std::string* content);

// The whole content of a regular file (a link to one counts); nullopt when the path is missing,
// unreadable, or names a folder, a pipe or a device, so that reading it can neither fail half-way
// nor block.
std::optional<std::string> ReadRegularFile(const std::string& path);

// A file's bytes, mapped read-only where the system allows it: a large file is then read at
// the speed of the page cache, without filling fresh memory with a copy. Another process may
// shorten or rewrite the file meanwhile: the part of the mapping past the new end then reads as
// zero bytes instead of ending the program with SIGBUS, and Changed() tells that what was read
// can no longer be trusted.
class FileText {
 public:
  FileText() = default;
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText();

  // Maps the file, or reads it whole when it cannot be mapped (a pipe, an empty file); returns
  // "" or the error text, keeping what was read before a failure, as ReadWholeFile does.
  std::string Open(const std::string& path);
  std::string_view text() const { return map_ ? std::string_view(static_cast<const char*>(map_), size_) : read_; }

  // "" while the mapped file is as it was when opened (same size, same modification and change
  // times, no part cut off); otherwise the error text "read <path>: file changed while it was read".
  std::string Changed() const;
  // Whether a part of the mapping was cut off so far: the cheap part of Changed(), for checks
  // between the pieces of a long output.
  bool Cut() const;

 private:
  void* map_ = nullptr;
  size_t size_ = 0;
  std::string read_;
  std::string path_;
  int fd_ = -1;  // kept open while mapped, to see whether the file changed
  struct stat opened_ {};
};

}  // namespace base
