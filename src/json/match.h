// Wildcard patterns of member names and query values.
#pragma once

#include <string_view>

namespace json {

// True when text matches pattern: '*' any run of characters, '?' one character, a backslash
// making the next character literal, characters being whole UTF-8 sequences. Matching gives
// up, as no match, after 10000 attempts per byte of text; the pattern "*" matches at once.
bool MatchPattern(std::string_view text, std::string_view pattern);

// The bytes of the pattern's start that match only themselves, byte for byte: ASCII up to its
// first wildcard or backslash. (A character of the pattern from a non-ASCII byte on is compared
// with a character of the text, whose length may differ.)
size_t PatternLead(std::string_view pattern);

// MatchPattern for a pattern whose PatternLead is `lead`, worked out once for many texts.
bool MatchPattern(std::string_view text, std::string_view pattern, size_t lead);

// True when s holds a '*' or '?' that no backslash escapes.
bool IsPattern(std::string_view s);

}  // namespace json
