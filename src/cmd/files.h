// The file helpers the commands use; they live in the base layer. Files are written with
// base::FileWriter.
#pragma once

#include "base/file_io.h"
#include "base/file_writer.h"

namespace cmd {

using base::FileError;
using base::FileText;
using base::ReadWholeFile;

}  // namespace cmd
