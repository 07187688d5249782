// Reading a path (the first line) from text (the rest): no crash or hang for any path or
// text, a found value reads back as itself, a malformed path is reported where it stands in
// the path and finds nothing, a value turned into a JSON string and back is itself, paths
// followed as plans (and arrays walked through once, by one thread or two) find what stepping
// through them finds, and the portable scanning finds the same as the vector scanning.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json/path.h"
#include "json/reencode.h"

#include "scan_level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t line = input.find('\n');
  std::string_view path = input.substr(0, line);
  std::string_view text = line == std::string_view::npos ? std::string_view() : input.substr(line + 1);

  std::optional<json::PathError> error = json::CheckPath(path);
  json::Result r = json::Get(text, path);
  // Paths followed as plans find what stepping through them finds.
  json::path_internal::g_plans = false;
  const json::Result stepped = json::Get(text, path);
  json::path_internal::g_plans = true;
  if (stepped.Exists() != r.Exists() || stepped.Raw() != r.Raw()) abort();
  // Arrays walked through once, as large ones are, give the same values again, and so do
  // arrays whose second half is walked on a thread of its own.
  const size_t walk_from = json::path_internal::g_walk_from;
  const size_t split_from = json::path_internal::g_split_from;
  json::path_internal::g_walk_from = 0;
  const json::Result walked = json::Get(text, path);
  json::path_internal::g_split_from = 0;
  const json::Result split = json::Get(text, path);
  json::path_internal::g_walk_from = walk_from;
  json::path_internal::g_split_from = split_from;
  if (walked.Exists() != r.Exists() || walked.Raw() != r.Raw()) abort();
  if (split.Exists() != r.Exists() || split.Raw() != r.Raw()) abort();
  if (!SameAtPortableLevel([&] {
        json::Result again = json::Get(text, path);
        return std::make_pair(again.Exists(), std::string(again.Raw()));
      })) {
    abort();
  }
  if (error) {
    if (error->offset > path.size() || error->expected.empty() || error->Describe(path).empty()) abort();
    if (r.Exists()) abort();
  }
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
    // Text that is plain ASCII JSON survives the trip to a JSON string and back unchanged.
    bool ascii = true;
    for (char c : r.Raw()) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && r.Raw().size() < 4096 && json::Valid(r.Raw())) {
      json::Result back = json::GetIn(r, "@tostr|@fromstr");
      if (!back.Exists() || back.Raw() != r.Raw()) abort();
    }
  }
  // A text that is one valid object or array is the whole value of the empty path.
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && (text[start] == '{' || text[start] == '[') && json::Valid(text)) {
    std::string_view whole = json::Get(text, "").Raw();
    if (text.substr(start, whole.size()) != whole || !json::Valid(whole)) abort();
  }
  return 0;
}
