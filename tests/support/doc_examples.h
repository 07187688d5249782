// The worked examples of a documentation section in Markdown: the files they use (fenced blocks
// "```json file=NAME") and the commands with what they print (fenced "```console" blocks of
// "$ tvane ARGS" lines, each followed by its output). Arguments are plain words or single-quoted.
// The tests run the examples; the manual page shows the whole section, read by the same reader,
// so that both show the same examples.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct DocFile {
  std::string name;
  std::string content;
};

struct DocCommand {
  std::string line;               // the command as written, without "$ "
  std::vector<std::string> args;  // after "tvane"
  std::string output;             // every line up to the next command or the block's end
};

// One piece of the section, in the order of the text.
struct DocBlock {
  enum class Kind {
    kHeading,  // a heading below the section's level
    kText,     // a paragraph: lines up to an empty line
    kTable,    // the rows of a table, "|" lines
    kFile,     // a "json file=NAME" block
    kConsole,  // a "console" block of commands and their output
    kCode,     // any other fenced block
  };
  Kind kind = Kind::kText;
  std::string name;                // kFile: the file's name
  std::vector<std::string> lines;  // the lines as written; for fenced blocks, those between the fences
};

struct DocExamples {
  std::vector<DocBlock> blocks;
  std::vector<DocFile> files;
  std::vector<DocCommand> commands;
  std::string error;  // why the section could not be read; empty when it was
};

// The examples of the section that begins with the heading line `heading` and runs to the next
// heading of the same or a higher level.
DocExamples ReadDocExamples(std::string_view markdown, std::string_view heading);

}  // namespace testsupport
