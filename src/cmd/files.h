// Reading whole files, with errors as the texts users see. Files are written with
// base::FileWriter.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/file_writer.h"

namespace cmd {

using base::FileError;

// Reads the whole file into *content; returns "" or the error text. What was
// read before a failure stays in *content.
std::string ReadWholeFile(const std::string& path, std::string* content);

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

}  // namespace cmd
