#include "json/indent.h"

#include <vector>

#include "json/scan.h"

namespace json {
namespace {

constexpr size_t kWidth = 80;
// Containers nested deeper than this are written compactly, so that pathological nesting
// cannot make the output grow with the square of its depth.
constexpr size_t kMaxIndentDepth = 512;

// Formats one JSON text; holds the input, the output and the open containers.
class Indenter {
 public:
  explicit Indenter(std::string_view s) : s_(s) { Reserve(&out_, 2 * s.size() + 64); }

  std::string Run() {
    size_t i = Skip(0, [](char c) { return IsValueStart(c); });
    if (i >= s_.size()) return "";
    bool counts_break = false;  // nothing stands before the top-level value
    for (;;) {
      i = WriteValue(i, counts_break);
      if (!NextChild(&i, &counts_break)) break;
    }
    out_.push_back('\n');
    return std::move(out_);
  }

 private:
  struct Frame {
    bool object;
    bool compact;
    size_t count;
  };

  template <class Pred>
  size_t Skip(size_t i, Pred stop) const {
    while (i < s_.size() && !stop(s_[i])) ++i;
    return i;
  }

  // Copies the string token at i, closing an unterminated one; returns the index after it.
  size_t CopyString(size_t i, std::string* out) const {
    size_t close = StringClose(s_, i);
    if (close != std::string_view::npos) {
      out->append(s_.substr(i, close + 1 - i));
      return close + 1;
    }
    std::string_view content = s_.substr(i);
    size_t slashes = 0;
    while (slashes < content.size() - 1 && content[content.size() - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 1) content.remove_suffix(1);
    out->append(content);
    out->push_back('"');
    return s_.size();
  }

  // Writes the string, number or word at i; returns the index after its token.
  size_t CopyScalar(size_t i, std::string* out) const {
    char c = s_[i];
    if (c == '"') return CopyString(i, out);
    size_t end = i + 1;
    while (end < s_.size() && !IsTokenEnd(s_[end])) ++end;
    if (c == 't') {
      out->append("true");
    } else if (c == 'f') {
      out->append("false");
    } else if (c == 'n') {
      out->append("null");
    } else {
      out->append(s_.substr(i, end - i));
    }
    return end;
  }

  size_t LineLength() const { return out_.size() - line_start_; }

  void NewLine(size_t depth) {
    out_.push_back('\n');
    line_start_ = out_.size();
    out_.append(depth * 2, ' ');
  }

  // Writes the one-line form of the array at i when it holds no object and fits in room,
  // storing the index after the array in *end; otherwise writes nothing and returns false.
  bool OneLine(size_t i, size_t room, size_t* end) {
    const size_t mark = out_.size();
    auto fail = [&] {
      out_.resize(mark);
      return false;
    };
    size_t depth = 0;
    bool opened = true;  // nothing written yet at this level
    for (;;) {
      char c = s_[i];
      if (c == '{') return fail();
      if (!opened) out_.append(", ");
      opened = c == '[';
      if (c == '[') {
        out_.push_back('[');
        ++depth;
        ++i;
      } else {
        i = CopyScalar(i, &out_);
      }
      for (;;) {
        if (out_.size() - mark > room) return fail();
        i = Skip(i, [](char ch) { return IsValueStart(ch) || ch == ']'; });
        if (i < s_.size() && s_[i] != ']') break;
        out_.push_back(']');
        opened = false;
        if (i < s_.size()) ++i;
        if (--depth == 0) {
          if (out_.size() - mark > room) return fail();
          *end = i;
          return true;
        }
      }
    }
  }

  // Writes the value at i; a container that is not written whole here is left open on the
  // stack for NextChild. Returns the index after what was consumed.
  size_t WriteValue(size_t i, bool counts_break) {
    char c = s_[i];
    if (c != '{' && c != '[') return CopyScalar(i, &out_);
    bool object = c == '{';
    size_t first = Skip(i + 1, [object](char ch) {
      return object ? (ch == '"' || ch == '}') : (IsValueStart(ch) || ch == ']');
    });
    if (first >= s_.size() || s_[first] == (object ? '}' : ']')) {
      out_.append(object ? "{}" : "[]");
      return first < s_.size() ? first + 1 : first;
    }
    bool compact = stack_.size() >= kMaxIndentDepth;
    if (!object && !compact) {
      size_t used = LineLength() + (counts_break ? 1 : 0);
      size_t room = used < kWidth ? kWidth - used : 0;
      size_t end = 0;
      if (room > 3 && OneLine(i, room, &end)) return end;
    }
    out_.push_back(c);
    stack_.push_back(Frame{object, compact, 0});
    return first;
  }

  // Moves to the next value to write: the next member or element of the innermost open
  // container, closing the containers that have no more. False when everything is closed.
  bool NextChild(size_t* i, bool* counts_break) {
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      char closer = f.object ? '}' : ']';
      size_t j = Skip(*i, [&f, closer](char ch) {
        return ch == closer || (f.object ? ch == '"' : IsValueStart(ch));
      });
      if (j >= s_.size() || s_[j] == closer) {
        bool compact = f.compact;
        stack_.pop_back();
        if (!compact) NewLine(stack_.size());
        out_.push_back(closer);
        *i = j < s_.size() ? j + 1 : j;
        continue;
      }
      if (f.count++ > 0) out_.push_back(',');
      if (!f.compact) NewLine(stack_.size());
      *counts_break = f.object || f.count == 1;
      if (!f.object) {
        *i = j;
        return true;
      }
      j = CopyString(j, &out_);
      out_.append(f.compact ? ":" : ": ");
      j = SkipSpace(s_, j);
      if (j < s_.size() && s_[j] == ':') ++j;
      j = Skip(j, [](char ch) { return IsValueStart(ch) || ch == '}'; });
      if (j >= s_.size() || s_[j] == '}') {
        out_.append("null");
        *i = j;
        continue;
      }
      *i = j;
      return true;
    }
    return false;
  }

  std::string_view s_;
  std::string out_;
  size_t line_start_ = 0;
  std::vector<Frame> stack_;
};

}  // namespace

std::string Indent(std::string_view json) { return Indenter(json).Run(); }

}  // namespace json
