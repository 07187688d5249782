#pragma once

#include <string>
#include <string_view>

namespace config {

// Replaces the file at `path` with `content` so that it holds either the old or the new text
// whole, whatever happens mid-way (base::FileWriter). A symbolic link is kept and its target
// replaced. The result is owner-only (0600), or keeps the old file's permissions when keep_mode
// is set, and keeps the old file's owner where the process may set it. Returns "" or the error
// text.
std::string ReplaceFileAtomically(const std::string& path, std::string_view content, bool keep_mode = false);

// An exclusive advisory lock held around a read-modify-write of one file, so that two runs
// changing the same file one after the other both see their change survive. The lock is taken
// on the file the path names at the moment it is granted: a run that waited while another
// replaced the file (ReplaceFileAtomically renames a new file into place) then locks the new
// file, not the old one that no longer stands at the path. Nothing is left beside the file.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Waits for and takes the lock of the regular file at `path` (links followed). With `create`
  // a missing file is created empty and owner-only first. Returns "" or the error text.
  std::string Lock(const std::string& path, bool create);

 private:
  int fd_ = -1;
};

}  // namespace config
