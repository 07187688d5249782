// Indenting any bytes gives a defined layout, indenting that layout changes nothing, and the
// layout with options spelled out as their defaults is the standard one, whatever the scan level.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json/indent.h"

#include "scan_level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string once = json::Indent(text);
  if (!SameAtPortableLevel([&] { return json::Indent(text); })) abort();
  if (!once.empty() && once.back() != '\n') abort();
  if (json::Indent(once) != once) abort();
  if (json::Indent(text, json::IndentOptions{}) != once) abort();
  return 0;
}
