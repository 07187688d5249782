// The indented layout in which JSON answers are printed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace json {

// Lays out the first JSON value in the text: two-space indentation, members in their order,
// strings and numbers copied as written, arrays without objects on one line when they fit in
// 80 columns, and a final line break. Bytes that cannot begin a value are passed over; text
// holding no value gives "". Containers nested over 512 deep are written compactly.
std::string Indent(std::string_view json);

namespace indent_internal {
// Texts of this many bytes or more are laid out on two threads, in parts of about g_segment
// bytes taken in turn.
extern size_t g_split_from;
extern size_t g_segment;
// The standard layout written by the general steps alone, as other options are: the tests
// compare it with what the faster ways of Indent write.
std::string GeneralLayout(std::string_view json);
}  // namespace indent_internal

// A layout of its own: each level indented by `indent`, every line beginning with `prefix`,
// arrays on one line when the whole line fits in `width` columns. The defaults are Indent's,
// and give the text Indent gives, written the same way.
struct IndentOptions {
  std::string indent = "  ";
  std::string prefix;
  size_t width = 80;
};
std::string Indent(std::string_view json, const IndentOptions& options);

// The same layout handed to sink piece by piece as it is written (pieces of about 64 KB, in
// order), so that a large text can be printed without holding its indented form whole.
using IndentSink = std::function<void(std::string_view piece)>;
void IndentTo(std::string_view json, const IndentSink& sink);

// IndentTo's layout of a text that arrives in pieces (an answer being received): each piece fed
// lays out what it decides, handed to the sink in pieces of about 64 KB; Finish lays out the
// rest, as the whole text would be. Holds only the part of the text not yet laid out (and what
// was laid out since it last let go of text, at most as much again).
class IndentStream {
 public:
  explicit IndentStream(IndentSink sink);
  ~IndentStream();
  IndentStream(const IndentStream&) = delete;
  IndentStream& operator=(const IndentStream&) = delete;

  void Feed(std::string_view bytes);
  void Finish();

 private:
  struct State;
  IndentSink sink_;
  std::unique_ptr<State> state_;
};

}  // namespace json
