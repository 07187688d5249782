// Reading values out of raw JSON text by path, without building a tree.
#pragma once

#include <string_view>

#include "json/result.h"

namespace json {

// Applies the path to the first object or array in the text (bytes before it are passed over);
// "" or "@this" yield that whole value. Text holding neither yields no value, and so does a
// malformed path, a path nested over 400 steps deep, or one that would build more than 16
// times the text's size (plus 1 MB) in arrays, objects and modifier results.
Result Get(std::string_view json, std::string_view path);

// Applies the path to the value itself, whatever its kind.
Result GetIn(const Result& value, std::string_view path);

}  // namespace json
