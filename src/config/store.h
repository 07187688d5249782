#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/file_format.h"

namespace config {

// Where the store reads the process environment and working directory from; tests pass fakes.
struct Environment {
  std::function<std::optional<std::string>(const std::string& name)> getenv;
  std::string cwd;
  static Environment Process();
};

// The home directory: HOME, else USERPROFILE, else HOMEDRIVE+HOMEPATH (both non-empty).
// On failure returns nullopt and sets *error to "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank".
std::optional<std::string> HomeDir(const Environment& env, std::string* error);

// Creates the file when missing (create-if-missing, no truncation, owner-only 0600); returns the
// error text or "".
std::string TouchFile(const std::string& path);

// The configuration of one run: values set in the run, bound flags, TERRAVANE_ environment
// variables, the configuration file and built-in defaults, in that order of precedence.
class Store {
 public:
  explicit Store(Environment env = Environment::Process());

  // Reads the configuration file: config_file is the --config-file value ("" when not given).
  // Returns false with *error = the home lookup error text when the home directory cannot be
  // found. A missing, unreadable or invalid file reads as empty and is not an error.
  bool Load(const std::string& config_file, std::string* error);

  // A key bound to a command-line flag: when `given`, `value` takes precedence over the
  // environment and the file. A bound key is always written by Save.
  void BindFlag(std::string_view key, bool given, std::string value);

  // A built-in value of lowest precedence; it does not make Save write the key.
  void SetDefault(std::string_view key, std::string value);

  // The value of a key (any case) from the first source that has it, else "".
  std::string Get(std::string_view key) const;

  // Sets a key for the rest of the run, above every other source; Save writes it.
  void Set(std::string_view key, std::string value);

  // The file in use: the one loading found, or the --config-file name; "" when none was found.
  const std::string& ConfigFileUsed() const { return config_file_; }

  // Rewrites the file in use with every known key at its current value. Returns "" on success,
  // else the error text.
  std::string Save();

 private:
  struct Flag {
    bool given = false;
    std::string value;
  };

  // The first default-named file in the search folders; "" when there is none.
  std::string FindDefaultFile() const;

  Environment env_;
  std::optional<std::string> home_;
  std::vector<std::string> search_folders_;
  std::string config_file_;
  bool explicit_file_ = false;
  // The file existed when loaded but could not be read as a configuration; Save leaves it alone.
  bool file_unreadable_ = false;
  bool environment_on_ = false;
  Values set_;
  std::map<std::string, Flag> flags_;
  Values file_;
  Values defaults_;
};

}  // namespace config
