// Writing roff for the manual page: text escaped so that it prints as written, the inline marks
// of Markdown, and the blocks of a Markdown section.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/doc_examples.h"

namespace man {

// Text that prints as written: backslashes, dashes, quotes and accents escaped, and a leading
// dot kept from reading as a request.
std::string Escape(std::string_view text);

// Markdown's `code` and **strong** in bold, the rest escaped.
std::string Inline(std::string_view markdown);

// Lines shown as they are, indented, in a paragraph of their own.
std::string Literal(const std::vector<std::string>& lines);

// A help text of the command tree: paragraphs at empty lines, filled; "* " lines as a list;
// lines that start with a tab (commands to type) shown as they are.
std::string HelpText(std::string_view text);

// The blocks of a Markdown section: paragraphs filled, tables as tagged paragraphs (the first
// column the tag), fenced blocks shown as they are.
std::string Section(const std::vector<testsupport::DocBlock>& blocks);

}  // namespace man
