// Writing by path: the first line is the path, the second the value, the rest the text.
// Writing into valid JSON keeps it valid, and reading the path just written gives the value
// written, whenever the path uses only names and indexes that the reader reads the same way.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json/path.h"
#include "json/reencode.h"
#include "json/write.h"

#include "scan_level.h"

namespace {

bool ReadsAsWritten(std::string_view path) {
  // The reader follows at most a few hundred components.
  if (path.empty() || std::count(path.begin(), path.end(), '.') > 300) return false;
  // A leading ".." makes the reader take the text as JSON lines, one value a line, while the
  // writer writes it as members with empty names.
  if (path.starts_with("..")) return false;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '.') {
      char c = path[i];
      if (c == '*' || c == '?' || c == '#' || c == '@' || c == '|' || c == '\\' || c == '[' ||
          c == '{' || c == '(' || c == '!' || c == '-' || static_cast<unsigned char>(c) >= 0x80) {
        // Names with bytes that are not ASCII are written with U+FFFD in place of invalid
        // UTF-8, so they cannot be expected to read back byte for byte.
        return false;
      }
      continue;
    }
    std::string_view comp = path.substr(start, i - start);
    bool digits = !comp.empty() && comp.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits && comp.size() > 3) return false;  // keeps null padding small
    start = i + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t first = input.find('\n');
  if (first == std::string_view::npos) return 0;
  size_t second = input.find('\n', first + 1);
  if (second == std::string_view::npos) return 0;
  std::string_view path = input.substr(0, first);
  std::string_view raw_value = input.substr(first + 1, second - first - 1);
  std::string_view text = input.substr(second + 1);

  bool valid = json::Valid(text);
  const json::Value values[] = {json::Value::Text(raw_value), json::Value::Data(raw_value)};
  for (const json::Value& value : values) {
    std::string written = json::Set(text, path, value);
    if (!valid) continue;
    if (!json::Valid(written)) abort();
    // An unchanged text means the path could not be written (it names a member of an array).
    if (ReadsAsWritten(path) && written != text && json::Get(written, path).Raw() != value.json()) abort();
  }

  json::Appender appender{std::string(text), std::string(path)};
  appender.Append(values[0]);
  appender.Append(values[1]);
  std::string appended = appender.Finish();
  if (valid && !json::Valid(appended)) abort();
  if (valid && ReadsAsWritten(path)) {
    json::Result list = json::Get(appended, path);
    if (list.kind() == json::Kind::kArray) {
      std::string last = std::string(path) + ".#";
      int64_t n = json::Get(appended, last).Int();
      if (json::Get(appended, std::string(path) + "." + std::to_string(n - 1)).Raw() != values[1].json()) abort();
    }
  }
  return 0;
}
