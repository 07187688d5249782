// Files the commands read: "-" stands for standard input, as for other tools.
#pragma once

#include <string>
#include <string_view>

namespace cmd {

inline bool IsStandardInput(std::string_view path) { return path == "-"; }
// The path to open for a file a command reads: standard input for "-" (a file redirected there
// is read as the file itself).
inline std::string InputPath(const std::string& path) { return IsStandardInput(path) ? "/dev/stdin" : path; }

}  // namespace cmd
