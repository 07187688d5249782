/*
 * Builds a PDF in memory as one string: the page's text commands, five numbered objects, then the
 * table of their byte offsets and the trailer. Objects refer to each other by their place in the
 * list plus one, so reordering them breaks the references.
 */
#include "pdf.h"

#include <cstdio>

namespace sandbox {
namespace {

// Text for a PDF literal string: backslash, parentheses escaped, bytes outside ASCII dropped.
std::string PdfLiteral(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    // The cast keeps bytes above 127 from counting as negative where char is signed.
    if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127) out += c;
  }
  return out;
}

}  // namespace

std::string MakePdf(const std::vector<std::string>& lines) {
  // Starts 72 points from the left and 720 up, then moves down 16 per line, without wrapping.
  std::string content = "BT /F1 12 Tf 72 720 Td 16 TL\n";
  for (const std::string& line : lines) {
    content += '(';
    content += PdfLiteral(line);
    content += ") Tj T*\n";
  }
  content += "ET\n";

  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
      ">> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is added; the first is 9, the header's length.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    // Each entry must be exactly 20 bytes, including the space before the newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\n";
  pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace sandbox
