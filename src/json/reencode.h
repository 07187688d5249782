// Decoding JSON into values and encoding them again in one canonical compact form.
#pragma once

#include <string>
#include <string_view>

namespace json {

// The compact canonical form of the first value in the text: object members sorted by name
// in byte order with the last of duplicate names kept, strings with the standard escapes,
// integer literals and literals beyond the range of a double (1e999) as written, other numbers
// in the shortest form that reads back to the same double (exponent form outside [1e-6, 1e21)
// inside objects and arrays, plain decimal for a number standing alone). "null" when the text
// does not begin with a valid JSON value or
// nests deeper than 10000 levels. An object whose members are out of order is rebuilt, so
// the cost grows with the size times the depth of such objects.
std::string Reencode(std::string_view json);

// When the text is exactly one valid JSON value, with white space around it allowed, appends
// its canonical form (as Reencode gives it) to *out and returns true; otherwise leaves *out as
// it was and returns false. One pass both checks and encodes.
bool AppendCanonical(std::string_view json, std::string* out);

// When Valid takes the text, appends its value with the members of every object in it put in
// order of their decoded names (byte order; equal names keep their order) and returns true;
// otherwise leaves *out as it was and returns false. Every token is copied as it stands and
// white space between tokens is dropped; containers nested more than max_depth deep (the value
// itself is 0 deep) are copied as they stand. The cost grows with the size of the text alone,
// not with its depth.
bool AppendSortedMembers(std::string_view json, int max_depth, std::string* out);

// True when the text is exactly one valid JSON value, with white space around it allowed and
// nesting at most 10000 levels deep: what AppendCanonical takes. One pass, building nothing.
bool Valid(std::string_view json);

}  // namespace json
