/*
 * Turns Markdown and plain help text into roff for a manual page. Section hands each block to
 * Filled, Table or Literal by its kind, while HelpText first cuts its text into paragraphs and
 * then picks a form for each. Their text reaches the page through Escape, directly or by way of
 * Inline, and the block functions put the roff requests around it. Nothing is kept between calls.
 * What a block function returns is empty or ends with a newline, so results can be joined; Escape
 * and Inline add none.
 */
#include "man/roff.h"

#include <algorithm>

#include "base/text.h"

namespace man {
namespace {

// The cells of a table row "| a | `b|c` |", split at bars outside code.
std::vector<std::string> Cells(std::string_view row) {
  std::vector<std::string> cells;
  std::string cell;
  bool code = false;
  // Skips the opening bar, which would otherwise yield an empty first cell.
  for (size_t i = row.empty() || row[0] != '|' ? 0 : 1; i < row.size(); ++i) {
    if (row[i] == '`') code = !code;
    if (row[i] == '|' && !code) {
      cells.emplace_back(base::Trim(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  // After a closing bar only blanks remain and no cell is added; a row without that bar still
  // keeps its last cell.
  if (!base::Trim(cell).empty()) cells.emplace_back(base::Trim(cell));
  return cells;
}

// True for a row such as "|---|:--:|"; one empty cell, or no cells, makes it false.
bool IsRule(const std::vector<std::string>& cells) {
  for (const std::string& c : cells) {
    if (c.empty() || c.find_first_not_of("-:") != std::string::npos) return false;
  }
  return !cells.empty();
}

std::string Table(const std::vector<std::string>& rows) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> cells = Cells(rows[i]);
    // The heading row stands above the rule; neither is shown.
    if (IsRule(cells) || (i + 1 < rows.size() && IsRule(Cells(rows[i + 1]))) || cells.empty()) continue;
    out += ".TP\n" + Inline(cells[0]) + "\n";
    // Each further cell gets its own line, and roff fills these into one paragraph under the tag.
    for (size_t c = 1; c < cells.size(); ++c) out += Inline(cells[c]) + "\n";
  }
  return out;
}

std::string Filled(const std::vector<std::string>& lines) {
  std::string out = ".PP\n";
  for (const std::string& line : lines) out += Inline(base::Trim(line)) + "\n";
  return out;
}

}  // namespace

std::string Escape(std::string_view text) {
  // A request is recognized only at the start of a line, so only a leading dot needs the
  // zero-width \&.
  std::string out = text.starts_with('.') ? "\\&" : "";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\e"; break;
      case '-': out += "\\-"; break;
      case '\'': out += "\\(aq"; break;
      case '`': out += "\\(ga"; break;
      case '"': out += "\\(dq"; break;
      case '~': out += "\\(ti"; break;
      case '^': out += "\\(ha"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Inline(std::string_view markdown) {
  std::string out;
  size_t i = 0;
  while (i < markdown.size()) {
    size_t code = markdown.find('`', i);
    size_t strong = markdown.find("**", i);
    size_t mark = std::min(code, strong);
    // Without a mark, or with one that is not closed, the rest is escaped as it stands: "a `b"
    // keeps its backquote.
    if (mark == std::string_view::npos) break;
    const std::string_view close = mark == code ? "`" : "**";
    size_t end = markdown.find(close, mark + close.size());
    if (end == std::string_view::npos) break;
    out += Escape(markdown.substr(i, mark - i));
    const std::string_view inner = markdown.substr(mark + close.size(), end - mark - close.size());
    // Code is literal, so asterisks inside it stay; strong text is read again for code within it.
    out += "\\fB" + (mark == code ? Escape(inner) : Inline(inner)) + "\\fR";
    i = end + close.size();
  }
  return out + Escape(markdown.substr(i));
}

std::string Literal(const std::vector<std::string>& lines) {
  std::string out = ".PP\n.RS 4\n.nf\n";
  for (const std::string& line : lines) out += Escape(line) + "\n";
  return out + ".fi\n.RE\n";
}

std::string HelpText(std::string_view text) {
  std::vector<std::vector<std::string>> paragraphs(1);
  for (std::string_view rest = base::TrimRight(text); !rest.empty();) {
    const size_t end = rest.find('\n');
    const std::string_view line = base::TrimRight(rest.substr(0, end));
    rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
    if (line.empty()) {
      // Several empty lines in a row open just one new paragraph.
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else {
      paragraphs.back().emplace_back(line);
    }
  }
  std::string out;
  for (const std::vector<std::string>& p : paragraphs) {
    if (p.empty()) continue;
    std::vector<std::string> typed;
    for (const std::string& line : p) {
      // Only non-empty lines were stored, so line[0] exists.
      if (line[0] == '\t') typed.push_back(line.substr(1));
    }
    // Literal needs a tab on every line; a mixed paragraph is filled.
    if (typed.size() == p.size()) {
      out += Literal(typed);
    } else if (std::all_of(p.begin(), p.end(), [](const std::string& l) { return l.starts_with("* "); })) {
      // .PD 0 closes the gaps between items, and the bare .PD restores them.
      out += ".PP\n.PD 0\n";
      for (const std::string& line : p) out += ".IP \\(bu 2\n" + Inline(line.substr(2)) + "\n";
      out += ".PD\n";
    } else {
      out += Filled(p);
    }
  }
  return out;
}

std::string Section(const std::vector<testsupport::DocBlock>& blocks) {
  using Kind = testsupport::DocBlock::Kind;
  std::string out;
  for (const testsupport::DocBlock& b : blocks) {
    switch (b.kind) {
      // A heading block must hold at least one line.
      case Kind::kHeading: out += ".SS " + Escape(b.lines[0]) + "\n"; break;
      case Kind::kText: out += Filled(b.lines); break;
      case Kind::kTable: out += Table(b.lines); break;
      case Kind::kFile:
      case Kind::kConsole:
      case Kind::kCode: out += Literal(b.lines); break;
    }
  }
  return out;
}

}  // namespace man
