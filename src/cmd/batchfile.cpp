#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ostream>
#include <vector>

#include "base/file_io.h"
#include "cmd/common.h"
#include "cmd/files.h"
#include "cmd/output.h"
#include "config/file_io.h"
#include "json/json.h"

namespace cmd {
namespace {

constexpr const char* kFindLong =
    "The find parameter is a JSON path. Its query syntax, with examples, is in the manual page:\n"
    "run 'man tvane' and see the section \"JSON PATH SYNTAX\".\n\n"
    "Note that you may need to surround certain find queries with quotes which may have different\n"
    "effects based on what shell you are using. For example, to find all documents with an ID starting \n"
    "with \"bd6261f1\" you would use:\n\n"
    "batchfile find ./mybatch.json \"documents.#(id%\\\"bd6261f1*\\\")#\" \n\n"
    "instead of: \n\n"
    "batchfile find ./mybatch.json documents.#(id%\"bd6261f1*\")#\n";

// Writes text that stands in a watched file, and nothing more once the file has changed.
//
// To standard output the text goes straight from the file's mapping to the system, with no
// copy made here: a part of the file cut off while the system reads it fails the write (EFAULT)
// instead of reading as zero bytes. Only a read in this process brings in the zero pages that
// stand for a cut (see base::FileText), and that read sets Cut(), which is asked before every
// write. A write that fails because the file was cut is the file's doing, told by the message
// that it changed, not a failure of the output.
//
// To any other stream it is copied in pieces of 64 KB, each written once the copy is made and
// Cut() is asked: a cut seen after the copy keeps the cut's zero bytes from the output.
class PieceWriter {
 public:
  PieceWriter(std::ostream& out, const base::FileText* watched)
      : out_(out), watched_(watched), direct_(dynamic_cast<FdOutput*>(out.rdbuf())) {
    if (direct_ != nullptr) {
      runs_.reserve(kRuns);
    } else {
      piece_.reserve(kPiece);
    }
  }

  // Adds text; false once the file was found cut or the output takes no more.
  bool Add(std::string_view part) {
    if (direct_ != nullptr) {
      runs_.push_back(iovec{const_cast<char*>(part.data()), part.size()});
      return runs_.size() < kRuns || Flush();
    }
    while (piece_.size() + part.size() > kPiece) {
      const size_t n = kPiece - piece_.size();
      piece_.append(part.substr(0, n));
      part.remove_prefix(n);
      if (!Flush()) return false;
    }
    piece_.append(part);
    return true;
  }

  // Writes what was gathered; false once the file was found cut or the output takes no more.
  bool Flush() {
    const bool written = direct_ != nullptr ? WriteRuns() : Write(piece_);
    piece_.clear();
    runs_.clear();
    return written;
  }

  // Writes the built array, run by run (copied out of the file a piece at a time, to a stream
  // other than standard output).
  void WriteArray(const json::ArrayPieces& pieces) {
    if (direct_ != nullptr) {
      if (pieces.ForEachRun([this](std::string_view run) { return Add(run); }, false)) Flush();
      return;
    }
    piece_.assign(kPiece, '\0');
    pieces.CopyOut(piece_.data(), kPiece, [this](std::string_view copied) { return Write(copied); });
    piece_.clear();
  }

 private:
  static constexpr size_t kPiece = 1 << 16;
  static constexpr size_t kRuns = 1024;  // the most that one writev takes on Linux
  std::ostream& out_;
  const base::FileText* watched_;
  FdOutput* const direct_;  // standard output, written to straight from the runs

  bool Cut() {
    cut_ = cut_ || (watched_ != nullptr && watched_->Cut());
    return cut_;
  }
  // Writes text already copied out of the file; false once the file was found cut, or once the
  // output failed (a full disk, a closed pipe), so that nothing more is copied for it.
  bool Write(std::string_view copied) {
    if (!Cut()) out_.write(copied.data(), static_cast<std::streamsize>(copied.size()));
    return !cut_ && out_.good();
  }
  // Writes the runs gathered, as Write does.
  bool WriteRuns() {
    if (Cut() || !out_.good()) return false;
    const int error = direct_->WriteDirect(runs_.data(), runs_.size());
    if (error == 0) return true;
    if (watched_ != nullptr && !watched_->Changed().empty()) {
      cut_ = true;
    } else {
      direct_->Fail(error);
      out_.setstate(std::ios::badbit);
    }
    return false;
  }

  std::string piece_;
  std::vector<iovec> runs_;
  bool cut_ = false;
};

// Writes the value's text form; objects and arrays go out from their JSON text, a piece at a
// time, so that a large match in the file is not copied whole. With `watched`, nothing is printed
// from the file once it has changed; returns "" or the text telling that it changed.
std::string PrintTextForm(std::ostream& out, const json::Result& value, const base::FileText* watched) {
  const auto changed_file = [watched] { return watched != nullptr ? watched->Changed() : ""; };
  if (!value.IsContainer()) {
    std::string text = value.String();
    if (std::string changed = changed_file(); !changed.empty()) return changed;
    out << text;
    return "";
  }
  PieceWriter writer(out, watched);
  if (const json::ArrayPieces* pieces = value.Pieces()) {
    // An array built of the file's values goes out from where they stand.
    writer.WriteArray(*pieces);
    return changed_file();
  }
  const std::string_view raw = value.Raw();
  const std::string_view file = watched != nullptr ? watched->text() : std::string_view();
  if (raw.data() < file.data() || raw.data() >= file.data() + file.size()) {
    out << raw;  // built from the file's values, not standing in it
    return changed_file();
  }
  if (writer.Add(raw)) writer.Flush();
  return changed_file();
}

// Reads the whole file, printing the failure's text when the read fails; returns whether it
// was read whole.
bool ReadBatchFile(cli::Context& ctx, base::FileText* file) {
  std::string error = file->Open(InputPath(ctx.args[0]));
  if (error.empty()) return true;
  ctx.out << error << "\n";
  return false;
}

// The file text with every matched value replaced: strings by the replacement as a JSON
// string, other values by the replacement as JSON text. Returns "" or the reason nothing can
// be replaced.
std::string ReplaceValues(std::string_view text, std::vector<std::string_view> values, const std::string& with,
                          std::string* replaced) {
  std::sort(values.begin(), values.end(),
            [](std::string_view a, std::string_view b) { return a.data() < b.data(); });
  const std::string as_string = json::Value::Text(with).json();
  bool valid_checked = false;
  size_t at = 0;
  replaced->clear();
  replaced->reserve(text.size());
  for (std::string_view v : values) {
    size_t start = static_cast<size_t>(v.data() - text.data());
    if (start < at || start + v.size() > text.size()) return "the matches overlap";
    bool is_string = !v.empty() && v[0] == '"';
    if (!is_string && !valid_checked) {
      if (!json::Valid(with)) return "\"" + with + "\" is not valid JSON";
      valid_checked = true;
    }
    replaced->append(text.substr(at, start - at));
    replaced->append(is_string ? std::string_view(as_string) : std::string_view(with));
    at = start + v.size();
  }
  replaced->append(text.substr(at));
  return "";
}

// Whether the file's permission bits let this run write it. Root may write any file, so for root
// a file counts as writable only when some write bit is set: a file made read-only stays so.
bool WritableByMode(const std::string& path) {
  if (geteuid() != 0) return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

void Info(cli::Context& ctx, Runtime&) {
  base::FileText file;
  ReadBatchFile(ctx, &file);
  std::string_view text = file.text();
  std::string lines;
  json::Result id = json::Get(text, "id");
  if (id.Exists()) lines += "Batch ID: " + id.String() + "\n";
  json::Result name = json::Get(text, "name");
  if (name.Exists()) lines += "Batch Name: " + name.String() + "\n";
  // The count's path finds the documents too; only when it finds nothing is "documents" looked
  // up alone, so that a large array is walked once.
  json::Result count = json::Get(text, "documents.#");
  if (count.Exists() || json::Get(text, "documents").Exists()) {
    lines += "Document Count: " + count.String() + "\n";
  }
  const std::string changed = file.Changed();
  ctx.out << (changed.empty() ? lines : changed + "\n");
}

// Prints the value at the path; with --replace (given with any value) replaces every value the
// path matched and rewrites the file atomically, keeping its permissions.
void Find(cli::Context& ctx, Runtime&) {
  const std::string& path = ctx.args[1];
  if (std::optional<json::PathError> error = json::CheckPath(path)) {
    // The path itself is not echoed: it may hold line breaks, and the message is one line.
    ctx.err << "Error: malformed path, " << error->Describe(path) << "\n";
    ctx.failed_quietly = true;
    return;
  }
  if (ctx.Given("replace") && IsStandardInput(ctx.args[0])) {
    ctx.Fail("--replace rewrites a file in place and cannot take standard input (\"-\"); write ./- for a "
             "file named -");
    return;
  }
  // A replacement holds the file's lock from the read to the rename, so that another run
  // replacing in the same file works on this one's result instead of overwriting it.
  config::FileLock lock;
  std::string lock_error;
  if (ctx.Given("replace")) lock_error = lock.Lock(ctx.args[0], false);
  base::FileText file;
  bool whole = ReadBatchFile(ctx, &file);
  std::string_view text = file.text();
  json::Result found = json::Get(text, path);
  std::string changed = file.Changed();
  if (!changed.empty()) {
    ctx.out << changed << "\n";
    return;
  }
  if (!found.Exists()) return;
  ctx.out << path << ": ";
  changed = PrintTextForm(ctx.out, found, &file);
  ctx.out << "\n";
  if (!changed.empty()) {
    ctx.out << changed << "\n";
    return;
  }
  if (!ctx.Given("replace") || !whole) return;

  if (!lock_error.empty()) {
    ctx.out << "cannot replace: " << lock_error << "\n";
    return;
  }
  if (!WritableByMode(ctx.args[0])) {
    ctx.out << "cannot replace: " << base::FileError("open", ctx.args[0], EACCES) << "\n";
    return;
  }
  const std::string with = ctx.String("replace");
  std::vector<std::string_view> values;
  if (!json::SourceValues(text, path, &values)) {
    ctx.out << "cannot replace: " << path << " does not match values that stand in the file\n";
    return;
  }
  if (values.empty()) return;
  std::string updated;
  std::string error = ReplaceValues(text, std::move(values), with, &updated);
  if (error.empty()) error = file.Changed();
  if (error.empty()) error = config::ReplaceFileAtomically(ctx.args[0], updated, true);
  if (!error.empty()) {
    ctx.out << "cannot replace: " << error << "\n";
    return;
  }
  // The file in place is now the rewritten one; the value printed again is the one printed above.
  ctx.out << "replaced: ";
  PrintTextForm(ctx.out, found, nullptr);
  ctx.out << "\nwith: " << with << "\n";
}

}  // namespace

std::unique_ptr<cli::Command> NewBatchfileCommand(Runtime& rt) {
  auto group = Group("batchfile [command]", "Work with local Terravane batch files");
  auto& find = group->Add(Leaf(rt, "find [filename] [find]",
                               "Find (and optionally replace) information in a local batchfile about fields or "
                               "documents.",
                               2, Find, kFindLong));
  StringFlag(find, "replace", "Replace find matches with...");
  group->Add(Leaf(rt, "info [filename]", "Get basic info about a local batchfile", 1, Info));
  return group;
}

}  // namespace cmd
