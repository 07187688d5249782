#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace config {

// The flat key/value file formats the store reads and writes.
enum class Format { kYaml, kJson, kToml, kProperties, kHcl, kDotenv, kIni };

// File name extensions the store accepts, in the order the default file name is searched for.
inline constexpr std::array<std::string_view, 11> kExtensions = {
    "json", "toml", "yaml", "yml", "properties", "props", "prop", "hcl", "dotenv", "env", "ini"};

// Configuration values by lower-case key.
using Values = std::map<std::string, std::string>;

// The entries of a file that are not plain values (nested maps, lists), by lower-case key, each
// as the text of its value in the file's format, so that a save can write them back unchanged.
using Kept = std::map<std::string, std::string>;

// The format an extension (without its dot) names; nullopt for an extension the store does not take.
std::optional<Format> FormatForExtension(std::string_view extension);

// Reads a file's keys (lower-cased) and text values into *out. Empty text is an empty file.
// Entries that are not plain values (lists, nested maps) go to *kept, or are passed over when
// kept is null. Returns false, leaving both untouched, when the text is not valid in that format.
bool ParseValues(Format format, std::string_view text, Values* out, Kept* kept = nullptr);

// Writes values and kept entries (as ParseValues gave them for this format) as a whole file in
// the given format, keys in order, one per line for plain values, so that ParseValues gives back
// the same. A value shadows a kept entry of the same key.
std::string FormatValues(Format format, const Values& values, const Kept& kept = {});

}  // namespace config
