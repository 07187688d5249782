// The file helpers the commands use; they live in the base layer. Files are written with
// base::FileWriter.
#pragma once

#include <string>
#include <string_view>

#include "base/file_io.h"
#include "base/file_writer.h"

namespace cmd {

// "-" where a command reads a file stands for standard input, as for other tools.
inline bool IsStandardInput(std::string_view path) { return path == "-"; }
// The path to open for a file a command reads: standard input for "-" (a file redirected there
// is read as the file itself).
inline std::string InputPath(const std::string& path) { return IsStandardInput(path) ? "/dev/stdin" : path; }

using base::FileError;
using base::FileText;
using base::ReadWholeFile;

}  // namespace cmd
