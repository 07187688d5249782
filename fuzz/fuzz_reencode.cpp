// Re-encoding any bytes gives "null" or valid JSON, a valid value is never lost, and the
// canonical form is stable once invalid UTF-8 has been replaced. Sorting the members of any
// text takes exactly the valid ones, as the check of validity and the encoder do, and keeps the
// value they hold: its canonical form.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json/reencode.h"

#include "scan_level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string once = json::Reencode(text);
  if (!json::Valid(once)) abort();
  size_t start = text.find_first_not_of(" \t\r\n");
  if (json::Valid(text) && once == "null" && text.substr(start, 4) != "null") abort();
  std::string twice = json::Reencode(once);
  if (json::Reencode(twice) != twice) abort();
  std::string sorted, canonical;
  const bool valid = json::Valid(text);
  if (json::AppendCanonical(text, &canonical) != valid) abort();
  if (json::AppendSortedMembers(text, 400, &sorted) != valid) abort();
  if (valid && (!json::Valid(sorted) || json::Reencode(sorted) != once)) abort();
  return 0;
}
