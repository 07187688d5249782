// Files written whole or not at all.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/file_io.h"

namespace base {

// The system's temporary folder: $TMPDIR, else /tmp, without a trailing slash.
std::string TemporaryFolder();

// A file that appears whole or not at all. The content goes, in as many pieces as the caller
// likes, to a temporary file in the target's folder; Commit() puts that file in the target's
// place, Abandon() (or the destructor) removes it. While a temporary file exists, SIGINT, SIGTERM
// and SIGHUP remove it before the program ends by the signal as it would have, and a file size
// limit makes a write fail instead of ending the program.
//
// Not copyable or movable: the signal handler holds the address of the temporary file's name.
class FileWriter {
 public:
  // How a file that replaces a target is made.
  struct Options {
    mode_t mode = 0644;      // permissions of a file that did not exist
    bool umask = true;       // ... less the process's umask
    bool keep_mode = true;   // an existing file keeps its permissions; else it takes `mode` too
  };

  FileWriter() = default;
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Starts the content that will replace the file at `path` (which may not exist yet). A symbolic
  // link is kept and the file it leads to replaced; an existing file keeps its owner where the
  // process may set it. A device, pipe or socket is written in place, as there is no file to keep
  // whole. Fails, without touching anything, when the target is a folder or a file that could
  // not be opened for writing. Returns whether it started; Error() tells why not.
  bool Open(const std::string& path, const Options& options);
  bool Open(const std::string& path) { return Open(path, Options()); }

  // Starts a new owner-only file in `folder` that Commit() names prefix + random digits + suffix,
  // never taking a name that exists by then. A prefix or suffix holding "/" is refused.
  bool OpenUnique(const std::string& folder, std::string_view prefix, std::string_view suffix);

  // Adds a piece of the content. After a failure every later call fails too, and the temporary
  // file is already gone.
  bool Write(std::string_view piece);

  // Puts the whole content in place (durably, for a target replaced). Returns whether it did.
  bool Commit();

  // Drops what was written so far and goes on with an empty content (a device written in place
  // keeps what it was given).
  bool Clear();

  // Drops what was written; the target stays as it was.
  void Abandon();

  // The file's path: the target as given to Open, or the name OpenUnique chose (final once
  // committed).
  const std::string& path() const { return path_; }
  // The folder the file goes to, its links followed.
  std::string folder() const;

  // What failed, as FileError phrases it; "" when nothing did.
  std::string Error() const;
  // The failed operation ("open", "write", "rename", ...) and its error number; "" and 0 when
  // nothing failed.
  const std::string& failed_operation() const { return failed_op_; }
  int error_number() const { return error_; }

 private:
  // Gives the file up: Error() then tells the failure under this file's path.
  bool Fail(std::string_view op, int error_number);
  bool CreateTemporary(const std::string& folder, std::string_view name);
  bool PlaceUnique();
  // Unregisters the temporary file, removing it or not (it has been renamed).
  void RemoveTemporary();
  void ForgetTemporary();
  void Reset();

  std::string path_;    // as shown in errors
  std::string target_;  // where the content goes: the path with its links resolved
  std::string temp_;    // the temporary file; empty when there is none
  std::string unique_prefix_;
  std::string unique_suffix_;
  std::string unique_folder_;
  bool unique_ = false;
  bool in_place_ = false;
  bool committed_ = false;
  int fd_ = -1;
  int slot_ = -1;  // where the temporary file's name is registered for the signal handler
  Options options_;
  bool existed_ = false;
  struct stat existing_ {};
  std::string failed_op_;
  int error_ = 0;
};

// Replaces the file at `path` with `content` whole, as FileWriter does; "" or the error text.
std::string ReplaceFile(const std::string& path, std::string_view content,
                        const FileWriter::Options& options = FileWriter::Options());

}  // namespace base
