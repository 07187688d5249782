// Small text helpers of the command framework: quoting as the error texts
// show it, edit distance for suggestions.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// A double-quoted form with backslash escapes, for words echoed in errors.
std::string Quote(std::string_view s);
// A single-quoted character literal of one byte, as in "unknown shorthand flag: 'x' in -x".
std::string QuoteChar(unsigned char c);
// A backquoted form when the text can be written between backquotes,
// otherwise the double-quoted form.
std::string BackQuote(std::string_view s);
// Levenshtein distance between two byte strings, compared without regard to ASCII case.
int EditDistanceIgnoreCase(std::string_view a, std::string_view b);

}  // namespace cli
