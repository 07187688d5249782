// Writing values into raw JSON text by path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// A value to write, held as its JSON text.
class Value {
 public:
  // A string: unchanged between quotes when every byte is 32..127 and none is " or \, else
  // with the standard escapes.
  static Value Text(std::string_view s);
  // An array of strings, each with the standard escapes.
  static Value Strings(const std::vector<std::string>& list);
  static Value Int(int64_t n);
  static Value Bool(bool b);
  // JSON text copied as it is.
  static Value Raw(std::string_view json);
  // JSON text decoded and encoded again (see Reencode); "null" when it is not JSON.
  static Value Data(std::string_view json);

  const std::string& json() const { return json_; }

 private:
  explicit Value(std::string json) : json_(std::move(json)) {}
  std::string json_;
};

// Writes the value at the path (members separated by '.', '\' making the next character
// literal, a number selecting an array element and -1 appending one). Missing members are
// created at the end of their object, as arrays when the next component is a number or -1
// and as objects otherwise; an array written past its end is padded with null; an existing
// value is replaced where it stands; text without a JSON object or array becomes a new
// object. A path that ends in '.', names a member of an array or pads by more than 65536
// elements leaves the text unchanged, and so does malformed text on the path.
std::string Set(std::string_view json, std::string_view path, const Value& value);

// Appends many elements to one array, each in time proportional to its own size: the
// document is located once and kept split at the array's end.
class Appender {
 public:
  // path names the array, e.g. "landvalidations"; a missing value or one that is not an array
  // is replaced by a new array on the first Append, as Set with path + ".-1" does.
  Appender(std::string json, std::string path);
  void Append(const Value& value);
  // The whole document; the appender is left empty.
  std::string Finish();

 private:
  std::string head_;  // the document up to the array's last element (the whole text until split)
  std::string tail_;  // from the array's closing bracket on
  std::string path_;
  bool split_ = false;
  bool empty_ = true;
};

}  // namespace json
