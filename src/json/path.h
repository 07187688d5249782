// Reading values out of raw JSON text by path, without building a tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/result.h"

namespace json {

// Applies the path to the first object or array in the text (bytes before it are passed over);
// "" or "@this" yield that whole value. Text holding neither yields no value, and so does a
// malformed path, a path nested over 400 steps deep, or one that would build more than 16
// times the text's size (plus 1 MB) in arrays, objects and modifier results. A path that
// begins with ".." reads the text instead as JSON values one after another (one per line) and
// applies the rest of the path to them as to the elements of an array.
Result Get(std::string_view json, std::string_view path);

// The values of the text that the path's result is made of, as views into json: the value
// itself, or each element of an array built by mapping or by an all-matches query. False when
// the path yields nothing or something that does not stand in the text (a count, the output of
// a modifier or a multipath, a value picked out of a built array).
bool SourceValues(std::string_view json, std::string_view path, std::vector<std::string_view>* values);

// Where a path breaks the syntax: the byte offset in the path and what was expected there.
struct PathError {
  size_t offset = 0;
  std::string expected;
  // "column N: expected ...", N counting characters from 1.
  std::string Describe(std::string_view path) const;
};

// Checks the whole path, the paths inside its queries and multipaths included: brackets and
// quotes closed, modifiers known, literals and options valid JSON, nothing stray after a query
// or a multipath. nullopt when the path is well formed.
std::optional<PathError> CheckPath(std::string_view path);

// Applies the path to the value itself, whatever its kind.
Result GetIn(const Result& value, std::string_view path);

namespace path_internal {
// Whether paths made only of member names and mappings are read once and followed on each
// value (the default) rather than step by step, which gives the same values; tests and fuzzing
// compare the two.
extern bool g_plans;
// Arrays from this size on have such paths followed on their elements in one forward walk
// through the text (the same values again); tests and fuzzing lower it to compare the two.
extern size_t g_walk_from;
// Arrays from this size on have their second half followed so on a thread of their own, when
// the machine has more than one core; tests and fuzzing lower it too.
extern size_t g_split_from;
}  // namespace path_internal

}  // namespace json
