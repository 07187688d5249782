// Small one-page PDF files that stand in for the scanned images of recorded instruments.
#pragma once

#include <string>
#include <vector>

namespace sandbox {

// A valid PDF 1.4 file with one letter-size page showing the lines in Helvetica.
std::string MakePdf(const std::vector<std::string>& lines);

}  // namespace sandbox
