/*
 * Resolves each setting from layered sources and writes the result back to one file. Load chooses
 * and parses the file, recording its path, format and readability for Save; Get then takes the
 * first source that has the key. Save parses the file afresh under a lock, resolves the keys
 * through Get, checks that the new text reads back the same, and replaces the file. Keys are
 * lower-cased on entry, so the maps can be searched with one spelling. Keys must be protected
 * before Load, which sets them aside only while it runs.
 */
#include "config/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/file_io.h"
#include "base/text.h"
#include "config/file_io.h"

namespace config {
namespace {

namespace fs = std::filesystem;

using base::LowerAscii;
using base::UpperAscii;

constexpr std::string_view kBaseName = ".tvane";
// Joined to the upper-cased key: api_token is looked up as TERRAVANE_API_TOKEN.
constexpr std::string_view kEnvironmentPrefix = "TERRAVANE_";

// The path made absolute against cwd and tidied, so that one folder is always spelt one way.
std::string AbsoluteFolder(const std::string& path, const std::string& cwd) {
  fs::path result = fs::path(path).is_absolute() ? fs::path(path) : fs::path(cwd) / path;
  result = result.lexically_normal();
  // A trailing slash leaves an empty file name, so "/a/b/" becomes "/a/b". The root has no
  // relative part and stays "/".
  if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
  return result.string();
}

// The text after the last dot of the file name; "" when the name has no dot.
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/etc/conf.d/settings" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

// stat follows links, so a link to a regular file counts, while a folder or pipe with a default
// name is passed over.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

Environment Environment::Process() {
  Environment env;
  env.getenv = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  // With an error code, a working directory that no longer exists gives an empty cwd instead of an
  // exception, and Load skips an empty folder.
  std::error_code code;
  env.cwd = fs::current_path(code).string();
  return env;
}

std::optional<std::string> HomeDir(const Environment& env, std::string* error) {
  const auto lookup = [&env](const char* name) {
    // An unset variable and an empty one look the same here, so either moves on to the next
    // choice. Calling an empty std::function would throw, hence the test first.
    return env.getenv ? env.getenv(name).value_or("") : std::string();
  };
  if (std::string home = lookup("HOME"); !home.empty()) return home;
  if (std::string profile = lookup("USERPROFILE"); !profile.empty()) return profile;
  const std::string drive = lookup("HOMEDRIVE");
  const std::string path = lookup("HOMEPATH");
  if (!drive.empty() && !path.empty()) return drive + path;
  *error = "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank";
  return std::nullopt;
}

std::string TouchFile(const std::string& path) {
  // Non-blocking, so that a pipe of that name cannot hold the program.
  const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return base::FileError("open", path, errno, base::ErrorCase::kAsSystem);
  close(fd);
  return "";
}

Store::Store(Environment env) : env_(std::move(env)) {}

// Clears what an earlier load found, but keeps values set in the run, flags, defaults and
// protected keys.
bool Store::Load(const std::string& config_file, std::string* error) {
  file_.clear();
  home_file_.clear();
  ignored_keys_.clear();
  search_folders_.clear();
  file_unreadable_ = false;
  untrusted_file_ = false;
  explicit_file_ = !config_file.empty();
  std::string creation_path;
  // A file found by the search is read as YAML whatever its extension; only a named file is read
  // by extension, and with an unknown one it is not parsed.
  std::optional<Format> format = Format::kYaml;
  if (explicit_file_) {
    config_file_ = config_file;
    creation_path = config_file;
    format = FormatForExtension(ExtensionOf(config_file));
  } else {
    // The home directory is needed only for the search, so a run with a named file works without
    // one.
    if (!home_) home_ = HomeDir(env_, error);
    if (!home_) return false;
    home_folder_ = AbsoluteFolder(*home_, env_.cwd);
    // The working directory comes first, so its file wins over the one at home. When both are the
    // same folder it is listed once.
    for (const std::string& folder : {env_.cwd, *home_}) {
      if (folder.empty()) continue;
      std::string absolute = AbsoluteFolder(folder, env_.cwd);
      if (std::find(search_folders_.begin(), search_folders_.end(), absolute) == search_folders_.end()) {
        search_folders_.push_back(std::move(absolute));
      }
    }
    creation_path = (fs::path(home_folder_) / (std::string(kBaseName) + ".yaml")).string();
    config_file_ = FindDefaultFile(search_folders_);
    untrusted_file_ = !config_file_.empty() && OutsideHome(config_file_);
  }
  if (format) read_format_ = *format;
  // Until this point Get does not consult the environment.
  environment_on_ = true;

  bool loaded = false;
  if (!config_file_.empty() && format) {
    const std::optional<std::string> text = base::ReadRegularFile(config_file_);
    loaded = text && ParseValues(*format, *text, &file_);
    struct stat info;
    // Tells a file that exists but failed to load from a missing one, so that Save does not
    // overwrite content it could not understand.
    file_unreadable_ = !loaded && stat(config_file_.c_str(), &info) == 0;
  }
  if (untrusted_file_) {
    Values ignored;
    SetAsideProtected(&file_, &ignored);
    for (const auto& [key, value] : ignored) ignored_keys_.push_back(key);
    // The protected keys come from the home directory's file instead, when there is one.
    const std::string home_file = FindDefaultFile({home_folder_});
    const std::optional<std::string> text = home_file.empty() ? std::nullopt : base::ReadRegularFile(home_file);
    Values values;
    // Only the protected keys are taken from the home file; its other settings are dropped and do
    // not mix with the file in use.
    if (text && ParseValues(Format::kYaml, *text, &values)) SetAsideProtected(&values, &home_file_);
  }
  // The result is ignored, so a folder that cannot be written does not fail the load. After a
  // search that found nothing, config_file_ stays empty and Save searches again.
  if (!loaded) TouchFile(creation_path);
  return true;
}

// Folder order outranks extension order: .tvane.ini in the first folder beats .tvane.json in the
// second.
std::string Store::FindDefaultFile(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    for (const std::string_view extension : kExtensions) {
      const std::string path = (fs::path(folder) / (std::string(kBaseName) + "." + std::string(extension))).string();
      if (IsRegularFile(path)) return path;
    }
    const std::string bare = (fs::path(folder) / kBaseName).string();
    if (IsRegularFile(bare)) return bare;
  }
  return "";
}

// Needs home_folder_, which Load sets only when it searches. Device and inode are compared because
// a link can give the home folder another spelling; if either folder cannot be examined, the file
// counts as outside.
bool Store::OutsideHome(const std::string& path) const {
  const std::string folder = fs::path(path).parent_path().string();
  if (folder == home_folder_) return false;
  struct stat a, b;
  return stat(folder.c_str(), &a) != 0 || stat(home_folder_.c_str(), &b) != 0 || a.st_dev != b.st_dev ||
         a.st_ino != b.st_ino;
}

void Store::SetAsideProtected(Values* values, Values* aside) const {
  for (const std::string& key : protected_keys_) {
    if (const auto it = values->find(key); it != values->end()) {
      (*aside)[key] = std::move(it->second);
      values->erase(it);
    }
  }
}

// The key is recorded even when the flag was not given, which is how Save knows to write it; its
// value then comes from a lower source.
void Store::BindFlag(std::string_view key, bool given, std::string value) {
  flags_[LowerAscii(key)] = Flag{given, std::move(value)};
}

void Store::SetDefault(std::string_view key, std::string value) { defaults_[LowerAscii(key)] = std::move(value); }

void Store::Set(std::string_view key, std::string value) { set_[LowerAscii(key)] = std::move(value); }

void Store::ProtectKey(std::string_view key) { protected_keys_.push_back(LowerAscii(key)); }

// Kept apart from Get so that Save can tell a value of this run from one out of a file. A given
// flag counts even when empty, but an empty environment variable counts as unset. The name must
// already be lower case.
std::optional<std::string> Store::FromThisRun(const std::string& name) const {
  if (const auto it = set_.find(name); it != set_.end()) return it->second;
  if (const auto it = flags_.find(name); it != flags_.end() && it->second.given) return it->second.value;
  if (environment_on_ && env_.getenv) {
    std::optional<std::string> value = env_.getenv(std::string(kEnvironmentPrefix) + UpperAscii(name));
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

std::string Store::Get(std::string_view key) const {
  const std::string name = LowerAscii(key);
  if (std::optional<std::string> value = FromThisRun(name)) return std::move(*value);
  // Presence decides, not content: a key the file sets to "" hides the default.
  if (const auto it = file_.find(name); it != file_.end()) return it->second;
  if (const auto it = home_file_.find(name); it != home_file_.end()) return it->second;
  if (const auto it = defaults_.find(name); it != defaults_.end()) return it->second;
  return "";
}

std::string Store::Save() {
  std::string path = config_file_;
  if (path.empty()) {
    path = FindDefaultFile(search_folders_);
    if (path.empty()) {
      std::string folders;
      for (const std::string& folder : search_folders_) folders += (folders.empty() ? "" : " ") + folder;
      return "Config File \"" + std::string(kBaseName) + "\" Not Found in [" + folders + "]";
    }
  }
  // Among default names only .json is written as JSON; the others are written as YAML, so
  // .tvane.toml holds YAML text.
  Format format = ExtensionOf(path) == "json" ? Format::kJson : Format::kYaml;
  if (explicit_file_) {
    const std::string extension = ExtensionOf(path);
    if (extension.empty()) return "config file type could not be determined: " + path;
    const std::optional<Format> named = FormatForExtension(extension);
    if (!named) return "unsupported config type \"" + extension + "\"";
    format = *named;
  }
  const std::string unreadable = "config file \"" + path + "\" could not be read; fix or remove it before saving";
  if (file_unreadable_ && path == config_file_) return unreadable;

  // From the fresh read to the rename no other run saves: what another run saved since this
  // one loaded is read again, and this run's changes go on top of it.
  FileLock lock;
  // Creating a missing file lets a save succeed after the file was deleted, since empty text
  // parses as no keys.
  if (std::string error = lock.Lock(path, true); !error.empty()) return error;
  const std::optional<std::string> text = base::ReadRegularFile(path);
  if (!text) return unreadable;
  Values now;
  Kept kept;
  Format kept_format = format;
  if (!ParseValues(format, *text, &now, &kept)) {
    // A default-named file is read as YAML whatever its name says.
    kept_format = read_format_;
    // For example, a .tvane.json that holds YAML text fails as JSON and is read again as YAML. The
    // failed attempt left both maps untouched, so they can be reused.
    if (kept_format == format || !ParseValues(kept_format, *text, &now, &kept)) return unreadable;
  }
  // Kept entries are raw text in the format they were read from, so they cannot be pasted into
  // another; plain values convert freely.
  if (!kept.empty() && kept_format != format) {
    return "config file \"" + path + "\" holds lists or maps that cannot be written back in its format";
  }
  Values aside;
  if (!explicit_file_ && OutsideHome(path)) SetAsideProtected(&now, &aside);
  // Must come before the calls to Get below, so that unchanged keys resolve to what the file holds
  // now and not to what Load saw.
  file_ = std::move(now);

  Values values;
  // Keys are gathered first and resolved afterwards. Defaults add no keys, but one can supply the
  // value of a bound flag that has no other source. An environment value is written too if its key
  // is gathered: with company_id "a" in the file and "b" in the environment, "b" is saved.
  for (const auto& [key, value] : file_) values[key];
  for (const auto& [key, value] : set_) values[key];
  for (const auto& [key, flag] : flags_) values[key];
  for (auto& [key, value] : values) value = Get(key);
  // A list or map stands unless this run gives its key a value of its own; keys the file was
  // not allowed to set are written back as they stand.
  for (const auto& [key, entry] : kept) {
    // A bound flag that was not given puts its key in values with a fallback, which would shadow
    // the list or map when written.
    if (!FromThisRun(key)) values.erase(key);
  }
  // emplace adds only missing keys, so a key already gathered above keeps its resolved value.
  for (auto& [key, value] : aside) values.emplace(key, std::move(value));

  const std::string content = FormatValues(format, values, kept);
  Values check;
  // Reading the new text back catches a value the format cannot carry while the old file is still
  // in place.
  if (!ParseValues(format, content, &check) || check != values) {
    return "config file \"" + path + "\" cannot hold these values in its format; nothing was saved";
  }
  // The lock is released by its destructor only after the replacement has finished.
  return ReplaceFileAtomically(path, content);
}

}  // namespace config
