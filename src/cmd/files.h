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

// Creates or truncates the file and writes `content` whole; returns "" or the error text.
std::string WriteWholeFile(const std::string& path, std::string_view content, mode_t mode = 0644);

// Creates a new file exclusively (owner-only) in the temporary directory ($TMPDIR, else /tmp),
// named prefix + random digits + suffix, and writes `content` into it. Returns "" and the full
// path in *path, or the error text.
std::string WriteTempFile(std::string_view prefix, std::string_view suffix, std::string_view content,
                          std::string* path);

}  // namespace cmd
