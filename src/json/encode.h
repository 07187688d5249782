// Writing text as JSON strings.
#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace json {

// Appends s as a JSON string with the standard escapes: \" \\ \n \r \t, \u00XX for other
// control bytes, \u003c \u003e \u0026 for < > &, \u2028 \u2029 for the line and paragraph
// separators, and \ufffd for each byte that is not part of valid UTF-8.
void AppendEncoded(std::string_view s, std::string* out);
std::string EncodeString(std::string_view s);

// Appends s between quotes unchanged when every byte is 32..127 and none is " or \, and
// with the standard escapes otherwise.
void AppendText(std::string_view s, std::string* out);

using base::Utf8Length;

}  // namespace json
