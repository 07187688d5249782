// Wildcard patterns of member names and query values.
#pragma once

#include <string_view>

namespace json {

// True when text matches pattern: '*' any run of characters, '?' one character, a backslash
// making the next character literal, characters being whole UTF-8 sequences. Matching gives
// up, as no match, after 10000 attempts per byte of text; the pattern "*" matches at once.
bool MatchPattern(std::string_view text, std::string_view pattern);

// True when s holds a '*' or '?' that no backslash escapes.
bool IsPattern(std::string_view s);

}  // namespace json
