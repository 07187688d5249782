// Reading and writing whole files, with errors as the texts users see.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace cmd {

// The text of a failed file operation: "<op> <path>: <system error>", e.g.
// "open a.json: no such file or directory".
std::string FileError(std::string_view op, std::string_view path, int error_number);

// Reads the whole file into *content; returns "" or the error text. What was
// read before a failure stays in *content.
std::string ReadWholeFile(const std::string& path, std::string* content);

// A file's bytes, mapped read-only where the system allows it: a large file is then read at
// the speed of the page cache, without filling fresh memory with a copy.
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

 private:
  void* map_ = nullptr;
  size_t size_ = 0;
  std::string read_;
};

// Creates or truncates the file and writes `content` whole; returns "" or the error text.
std::string WriteWholeFile(const std::string& path, std::string_view content, mode_t mode = 0644);

// Creates a new file exclusively (owner-only) in the temporary directory ($TMPDIR, else /tmp),
// named prefix + random digits + suffix, and writes `content` into it. Returns "" and the full
// path in *path, or the error text.
std::string WriteTempFile(std::string_view prefix, std::string_view suffix, std::string_view content,
                          std::string* path);

}  // namespace cmd
