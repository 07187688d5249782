#include "config/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "config/file_io.h"

namespace config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBaseName = ".tvane";
constexpr std::string_view kEnvironmentPrefix = "TERRAVANE_";

// The path made absolute against cwd and tidied, so that one folder is always spelt one way.
std::string AbsoluteFolder(const std::string& path, const std::string& cwd) {
  fs::path result = fs::path(path).is_absolute() ? fs::path(path) : fs::path(cwd) / path;
  result = result.lexically_normal();
  if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
  return result.string();
}

// The text after the last dot of the file name; "" when the name has no dot.
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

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
  std::error_code code;
  env.cwd = fs::current_path(code).string();
  return env;
}

std::optional<std::string> HomeDir(const Environment& env, std::string* error) {
  const auto lookup = [&env](const char* name) {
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
  if (fd < 0) return "open " + path + ": " + std::strerror(errno);
  close(fd);
  return "";
}

Store::Store(Environment env) : env_(std::move(env)) {}

bool Store::Load(const std::string& config_file, std::string* error) {
  file_.clear();
  search_folders_.clear();
  file_unreadable_ = false;
  explicit_file_ = !config_file.empty();
  std::string creation_path;
  std::optional<Format> format = Format::kYaml;
  if (explicit_file_) {
    config_file_ = config_file;
    creation_path = config_file;
    format = FormatForExtension(ExtensionOf(config_file));
  } else {
    if (!home_) home_ = HomeDir(env_, error);
    if (!home_) return false;
    for (const std::string& folder : {env_.cwd, *home_}) {
      if (folder.empty()) continue;
      std::string absolute = AbsoluteFolder(folder, env_.cwd);
      if (std::find(search_folders_.begin(), search_folders_.end(), absolute) == search_folders_.end()) {
        search_folders_.push_back(std::move(absolute));
      }
    }
    creation_path = (fs::path(AbsoluteFolder(*home_, env_.cwd)) / (std::string(kBaseName) + ".yaml")).string();
    config_file_ = FindDefaultFile();
  }
  environment_on_ = true;

  bool loaded = false;
  if (!config_file_.empty() && format) {
    const std::optional<std::string> text = ReadRegularFile(config_file_);
    loaded = text && ParseValues(*format, *text, &file_);
    struct stat info;
    file_unreadable_ = !loaded && stat(config_file_.c_str(), &info) == 0;
  }
  if (!loaded) TouchFile(creation_path);
  return true;
}

std::string Store::FindDefaultFile() const {
  for (const std::string& folder : search_folders_) {
    for (const std::string_view extension : kExtensions) {
      const std::string path = (fs::path(folder) / (std::string(kBaseName) + "." + std::string(extension))).string();
      if (IsRegularFile(path)) return path;
    }
    const std::string bare = (fs::path(folder) / kBaseName).string();
    if (IsRegularFile(bare)) return bare;
  }
  return "";
}

void Store::BindFlag(std::string_view key, bool given, std::string value) {
  flags_[LowerAscii(key)] = Flag{given, std::move(value)};
}

void Store::SetDefault(std::string_view key, std::string value) { defaults_[LowerAscii(key)] = std::move(value); }

void Store::Set(std::string_view key, std::string value) { set_[LowerAscii(key)] = std::move(value); }

std::string Store::Get(std::string_view key) const {
  const std::string name = LowerAscii(key);
  if (const auto it = set_.find(name); it != set_.end()) return it->second;
  if (const auto it = flags_.find(name); it != flags_.end() && it->second.given) return it->second.value;
  if (environment_on_ && env_.getenv) {
    std::optional<std::string> value = env_.getenv(std::string(kEnvironmentPrefix) + UpperAscii(name));
    if (value && !value->empty()) return *value;
  }
  if (const auto it = file_.find(name); it != file_.end()) return it->second;
  if (const auto it = defaults_.find(name); it != defaults_.end()) return it->second;
  return "";
}

std::string Store::Save() {
  std::string path = config_file_;
  if (path.empty()) {
    path = FindDefaultFile();
    if (path.empty()) {
      std::string folders;
      for (const std::string& folder : search_folders_) folders += (folders.empty() ? "" : " ") + folder;
      return "Config File \"" + std::string(kBaseName) + "\" Not Found in [" + folders + "]";
    }
  }
  Format format = ExtensionOf(path) == "json" ? Format::kJson : Format::kYaml;
  if (explicit_file_) {
    const std::string extension = ExtensionOf(path);
    if (extension.empty()) return "config file type could not be determined: " + path;
    const std::optional<Format> named = FormatForExtension(extension);
    if (!named) return "unsupported config type \"" + extension + "\"";
    format = *named;
  }
  if (file_unreadable_ && path == config_file_) {
    return "config file \"" + path + "\" could not be read; fix or remove it before saving";
  }

  Values values;
  for (const auto& [key, value] : file_) values[key];
  for (const auto& [key, value] : set_) values[key];
  for (const auto& [key, flag] : flags_) values[key];
  for (auto& [key, value] : values) value = Get(key);
  return ReplaceFileAtomically(path, FormatValues(format, values));
}

}  // namespace config
