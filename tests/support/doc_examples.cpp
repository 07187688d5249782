/*
 * Reads one section of a Markdown text into an ordered list of blocks and, from the same pass, the
 * files and commands that its fenced blocks hold. ReadDocExamples finds the heading line and then
 * walks the lines with one index, which each branch leaves on the last line it consumed. The first
 * problem sets the error and returns what was gathered so far, so a caller has to look at the
 * error before using the rest.
 */
#include "support/doc_examples.h"

#include <sstream>

namespace testsupport {
namespace {

// Splits a command line into words: plain words end at a space, single quotes keep everything
// up to the next single quote. False when a quote is left open.
bool SplitWords(std::string_view line, std::vector<std::string>* words) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    // Quoted and plain parts that touch form one word: a'b c'd gives "ab cd", and '' alone gives
    // an empty word. A backslash has no special meaning.
    std::string word;
    while (i < line.size() && line[i] != ' ') {
      if (line[i] == '\'') {
        size_t close = line.find('\'', i + 1);
        if (close == std::string_view::npos) return false;
        word.append(line.substr(i + 1, close - i - 1));
        i = close + 1;
      } else {
        word.push_back(line[i++]);
      }
    }
    words->push_back(std::move(word));
  }
  return true;
}

// The number of leading "#" when a space follows them, otherwise 0: "## A" gives 2, "##" and "#x"
// give 0.
size_t HeadingLevel(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[n] == '#') ++n;
  return n > 0 && n < line.size() && line[n] == ' ' ? n : 0;
}

}  // namespace

DocExamples ReadDocExamples(std::string_view markdown, std::string_view heading) {
  DocExamples ex;
  std::vector<std::string> lines;
  std::istringstream in{std::string(markdown)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  size_t i = 0;
  while (i < lines.size() && lines[i] != heading) ++i;
  if (i == lines.size()) {
    ex.error = "no heading \"" + std::string(heading) + "\"";
    return ex;
  }
  // If the heading passed in has no "#" prefix, the level is 0 and the section runs to the end of
  // the text.
  const size_t level = HeadingLevel(heading);
  using Kind = DocBlock::Kind;
  for (++i; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t l = HeadingLevel(line);
    // In a level 2 section, "#" and "##" lines end it, while "###" goes on and becomes a block.
    if (l != 0 && l <= level) break;
    if (line.empty()) continue;
    if (l != 0) {
      ex.blocks.push_back({Kind::kHeading, "", {line.substr(l + 1)}});
      continue;
    }
    if (line.rfind("```", 0) != 0) {
      // A paragraph or a table runs to an empty line, a heading, a fence, or a line of the other kind.
      const auto in_table = [](const std::string& l) { return l[0] == '|'; };
      DocBlock block{in_table(line) ? Kind::kTable : Kind::kText, "", {}};
      // The emptiness test must come before in_table, which reads the first character. The
      // starting line passes every condition, so the block gets at least one line.
      for (; i < lines.size() && !lines[i].empty() && HeadingLevel(lines[i]) == 0 &&
             lines[i].rfind("```", 0) != 0 && in_table(lines[i]) == in_table(line);
           ++i) {
        block.lines.push_back(lines[i]);
      }
      // The loop stopped on a line that is not part of this block; stepping back lets the outer
      // ++i land on it instead of skipping it.
      --i;
      ex.blocks.push_back(std::move(block));
      continue;
    }
    const std::string& fence = line;
    const bool file = fence.rfind("```json file=", 0) == 0;
    const bool console = fence == "```console";
    DocBlock block{file ? Kind::kFile : console ? Kind::kConsole : Kind::kCode, "", {}};
    // Only a line of exactly three backticks closes the block, so headings and empty lines inside
    // it are kept as content.
    for (++i; i < lines.size() && lines[i] != "```"; ++i) block.lines.push_back(lines[i]);
    if (i == lines.size()) {
      ex.error = "a fenced block is not closed: " + fence;
      return ex;
    }
    const std::vector<std::string>& body = block.lines;
    if (file) {
      block.name = fence.substr(std::string_view("```json file=").size());
      DocFile f{block.name, ""};
      for (const std::string& b : body) f.content += b + "\n";
      ex.files.push_back(std::move(f));
    }
    // Marks where this block's commands begin, so that output before its first "$ " line is an
    // error and is not added to the last command of an earlier block.
    const size_t block_start = ex.commands.size();
    for (const std::string& b : console ? body : std::vector<std::string>{}) {
      if (b.rfind("$ ", 0) == 0) {
        DocCommand c;
        c.line = b.substr(2);
        std::vector<std::string> words;
        if (!SplitWords(c.line, &words) || words.empty() || words[0] != "tvane") {
          ex.error = "not a tvane command with plain or single-quoted words: " + b;
          return ex;
        }
        c.args.assign(words.begin() + 1, words.end());
        ex.commands.push_back(std::move(c));
      } else if (ex.commands.size() > block_start) {
        ex.commands.back().output += b + "\n";
      } else {
        ex.error = "output before any command: " + b;
        return ex;
      }
    }
    ex.blocks.push_back(std::move(block));
  }
  return ex;
}

}  // namespace testsupport
