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

  // Marks a key that a file found in the working directory may not set, since someone else
  // may have put that file there: the key is read from the environment, a --config-file, or
  // the file in the home directory only. Call before Load.
  void ProtectKey(std::string_view key);

  // The protected keys (lower case, in order) that the file in use set and that were ignored.
  const std::vector<std::string>& IgnoredKeys() const { return ignored_keys_; }

  // The value of a key (any case) from the first source that has it, else "".
  std::string Get(std::string_view key) const;

  // Sets a key for the rest of the run, above every other source; Save writes it.
  void Set(std::string_view key, std::string value);

  // The file in use: the one loading found, or the --config-file name; "" when none was found.
  const std::string& ConfigFileUsed() const { return config_file_; }

  // Rewrites the file in use with every known key at its current value, holding the file's lock
  // from a fresh read to the rename: keys this run did not change keep what the file holds now
  // (another run may have saved since this one loaded), and entries that are not plain values
  // are written back unchanged. Returns "" on success, else the error text.
  std::string Save();

 private:
  struct Flag {
    bool given = false;
    std::string value;
  };

  // The first default-named file in the given folders; "" when there is none.
  static std::string FindDefaultFile(const std::vector<std::string>& folders);

  // Whether a file found by the search lies outside the home directory.
  bool OutsideHome(const std::string& path) const;

  // The value this run gives a key (lower case) of its own: set, a given flag, or the environment.
  std::optional<std::string> FromThisRun(const std::string& name) const;

  // Moves the protected keys out of values into *aside.
  void SetAsideProtected(Values* values, Values* aside) const;

  Environment env_;
  std::optional<std::string> home_;
  std::vector<std::string> search_folders_;
  std::string home_folder_;
  std::string config_file_;
  Format read_format_ = Format::kYaml;
  bool explicit_file_ = false;
  // The file in use was found in the working directory: its protected keys are ignored.
  bool untrusted_file_ = false;
  // The file existed when loaded but could not be read as a configuration; Save leaves it alone.
  bool file_unreadable_ = false;
  bool environment_on_ = false;
  Values set_;
  std::map<std::string, Flag> flags_;
  Values file_;
  // Protected keys from the home directory's file, when the file in use is another one.
  Values home_file_;
  Values defaults_;
  std::vector<std::string> protected_keys_;
  std::vector<std::string> ignored_keys_;
};

}  // namespace config
