// Reading a path (the first line) from text (the rest): no crash or hang for any path or
// text, and a found value reads back as itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json/path.h"
#include "json/reencode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t line = input.find('\n');
  std::string_view path = input.substr(0, line);
  std::string_view text = line == std::string_view::npos ? std::string_view() : input.substr(line + 1);

  json::Result r = json::Get(text, path);
  if (r.Exists()) {
    if (r.Raw().empty()) abort();
    if (json::GetIn(r, "").Raw() != r.Raw()) abort();
    (void)r.String();
    (void)r.Int();
    size_t n = 0;
    r.ForEach([&](std::string_view, const json::Result& v) {
      if (!v.Exists()) abort();
      return ++n < 1000;
    });
  }
  // A text that is one valid object or array is the whole value of the empty path.
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && (text[start] == '{' || text[start] == '[') && json::Valid(text)) {
    std::string_view whole = json::Get(text, "").Raw();
    if (text.substr(start, whole.size()) != whole || !json::Valid(whole)) abort();
  }
  return 0;
}
