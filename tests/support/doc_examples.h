// The worked examples of a documentation section in Markdown: the files they use (fenced blocks
// "```json file=NAME") and the commands with what they print (fenced "```console" blocks of
// "$ tvane ARGS" lines, each followed by its output). Arguments are plain words or single-quoted.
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

struct DocExamples {
  std::vector<DocFile> files;
  std::vector<DocCommand> commands;
  std::string error;  // why the section could not be read; empty when it was
};

// The examples of the section that begins with the heading line `heading` and runs to the next
// heading of the same or a higher level.
DocExamples ReadDocExamples(std::string_view markdown, std::string_view heading);

}  // namespace testsupport
