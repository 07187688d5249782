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

// The format an extension (without its dot) names; nullopt for an extension the store does not take.
std::optional<Format> FormatForExtension(std::string_view extension);

// Reads a flat file's keys (lower-cased) and text values into *out. Empty text is an empty file.
// Entries that are not plain values (lists, nested maps) are passed over. Returns false, leaving
// *out untouched, when the text is not valid in that format.
bool ParseValues(Format format, std::string_view text, Values* out);

// Writes values as a whole file in the given format, keys in order, one per line, so that
// ParseValues gives back the same values.
std::string FormatValues(Format format, const Values& values);

std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

}  // namespace config
