#include "json/reencode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "json/encode.h"
#include "json/scan.h"

namespace json {
namespace {

// Deepest nesting accepted; deeper text is not decoded, as the service's own decoder refuses it.
constexpr size_t kMaxDepth = 10000;

// Objects at least this large with at most this many members are reordered in place.
constexpr size_t kLargeObject = size_t{1} << 20;
constexpr size_t kFewMembers = 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Index after the strictly valid number at s[i], or npos.
size_t NumberEnd(std::string_view s, size_t i) {
  size_t j = i;
  if (j < s.size() && s[j] == '-') ++j;
  if (j >= s.size() || !IsDigit(s[j])) return std::string_view::npos;
  if (s[j] == '0') {
    ++j;
  } else {
    while (j < s.size() && IsDigit(s[j])) ++j;
  }
  if (j < s.size() && s[j] == '.') {
    ++j;
    if (j >= s.size() || !IsDigit(s[j])) return std::string_view::npos;
    while (j < s.size() && IsDigit(s[j])) ++j;
  }
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    ++j;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j >= s.size() || !IsDigit(s[j])) return std::string_view::npos;
    while (j < s.size() && IsDigit(s[j])) ++j;
  }
  return j;
}

// The first index from i on where c holds a control byte or a backslash (or c.size()), read
// eight bytes at a time.
size_t PlainUntil(std::string_view c, size_t i) {
  constexpr uint64_t kOnes = ~uint64_t{0} / 255;
  constexpr uint64_t kHigh = kOnes * 0x80;
  for (; i + 8 <= c.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, c.data() + i, 8);
    const uint64_t slash = x ^ (kOnes * '\\');
    // A byte below 0x20, or a zero byte where a backslash stood, sets its high bit here.
    if (((((x - kOnes * 0x20) & ~x) | ((slash - kOnes) & ~slash)) & kHigh) != 0) break;
  }
  return i;
}

// True when the content of a string token holds no raw control byte and only valid escapes.
bool ValidStringContent(std::string_view c) {
  for (size_t i = 0; i < c.size(); ++i) {
    i = PlainUntil(c, i);
    if (i >= c.size()) break;
    unsigned char ch = static_cast<unsigned char>(c[i]);
    if (ch < 0x20) return false;
    if (ch != '\\') continue;
    if (++i >= c.size()) return false;
    switch (c[i]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u':
        if (i + 4 >= c.size()) return false;
        for (int k = 1; k <= 4; ++k) {
          if (!std::isxdigit(static_cast<unsigned char>(c[i + k]))) return false;
        }
        i += 4;
        break;
      default: return false;
    }
  }
  return true;
}

// Index of the quote that closes the strictly valid string token opened at s[i], or npos.
size_t ValidStringClose(std::string_view s, size_t i) {
  size_t close = StringClose(s, i);
  if (close == std::string_view::npos || !ValidStringContent(s.substr(i + 1, close - i - 1))) {
    return std::string_view::npos;
  }
  return close;
}

// True when the token before s[i] runs on into more letters, digits or number signs.
bool RunsOn(std::string_view s, size_t i) {
  if (i >= s.size()) return false;
  char c = s[i];
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == '_';
}

// Index after the literal true, false or null, or the strictly valid number, at s[i]; npos
// when none stands there on its own.
size_t WordEnd(std::string_view s, size_t i) {
  for (std::string_view word : {"true", "false", "null"}) {
    if (s.substr(i, word.size()) == word) return RunsOn(s, i + word.size()) ? std::string_view::npos : i + word.size();
  }
  size_t end = NumberEnd(s, i);
  return end == std::string_view::npos || RunsOn(s, end) ? std::string_view::npos : end;
}

// Reads s strictly from its start as one JSON value, white space before it allowed, nesting at
// most kMaxDepth deep, and tells `on` what it reads, in order: Open(object) as an object or
// array opens, Key(i, close) for a member's name whose quotes stand at s[i] and s[close],
// Scalar(i, end, top) for the string, number or literal s[i, end) (`top` when it stands in no
// container), Comma() between members or elements, and Close(end) as a container closes, end
// being just past its closer. Returns
// the index just past the value, or npos where the text is not JSON.
template <class Reader>
size_t ReadStrictly(std::string_view s, Reader& on) {
  constexpr size_t npos = std::string_view::npos;
  std::vector<bool> open;  // whether each container not yet closed is an object
  // Reads `"name" :` at s[i]; the index of the value, or npos.
  const auto key = [&](size_t i) -> size_t {
    if (i >= s.size() || s[i] != '"') return npos;
    const size_t close = ValidStringClose(s, i);
    if (close == npos) return npos;
    on.Key(i, close);
    const size_t j = SkipSpace(s, close + 1);
    return j < s.size() && s[j] == ':' ? j + 1 : npos;
  };
  size_t i = 0;
  for (;;) {
    i = SkipSpace(s, i);
    if (i >= s.size()) return npos;
    const char c = s[i];
    if (c == '{' || c == '[') {
      if (open.size() >= kMaxDepth) return npos;
      open.push_back(c == '{');
      on.Open(c == '{');
      const size_t j = SkipSpace(s, i + 1);
      if (j < s.size() && s[j] == (c == '{' ? '}' : ']')) {
        i = j;  // the closer is taken below
      } else {
        i = c == '{' ? key(j) : j;
        if (i == npos) return npos;
        continue;
      }
    } else {
      size_t end = c == '"' ? ValidStringClose(s, i) : WordEnd(s, i);
      if (end == npos) return npos;
      if (c == '"') ++end;
      on.Scalar(i, end, open.empty());
      i = end;
    }
    // Close containers and move to the next member or element.
    for (;;) {
      if (open.empty()) return i;
      i = SkipSpace(s, i);
      if (i >= s.size()) return npos;
      const bool object = open.back();
      if (s[i] == ',') {
        on.Comma();
        i = object ? key(SkipSpace(s, i + 1)) : i + 1;
        if (i == npos) return npos;
        break;
      }
      if (s[i] != (object ? '}' : ']')) return npos;
      on.Close(++i);
      open.pop_back();
    }
  }
}

// A reader of ReadStrictly that keeps nothing of what it reads; others take what they need of it.
struct ReadNothing {
  void Open(bool) {}
  void Key(size_t, size_t) {}
  void Scalar(size_t, size_t, bool) {}
  void Comma() {}
  void Close(size_t) {}
};

// True when ReadStrictly read the whole of s, white space after the value aside.
template <class Reader>
bool ReadWhole(std::string_view s, Reader& on) {
  const size_t end = ReadStrictly(s, on);
  return end != std::string_view::npos && SkipSpace(s, end) == s.size();
}

// Parses strictly and writes the canonical form, using an explicit stack for nesting.
class Encoder {
 public:
  Encoder(std::string_view s, std::string* out) : s_(s), out_(out) {}
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  // Keeps the frames for the next encoding on this thread, which may be of many small values in
  // turn (a list's records); those that grew for a large object are let go.
  ~Encoder() {
    constexpr size_t kKeptFrames = 64;
    constexpr size_t kKeptMembers = 256;
    if (frames_.size() > kKeptFrames) frames_.resize(kKeptFrames);
    for (Frame& f : frames_) {
      if (f.members.capacity() > kKeptMembers) std::vector<Member>().swap(f.members);
    }
    KeptFrames() = std::move(frames_);
  }

  // What ReadStrictly reads, written in the canonical form as it comes.
  void Open(bool object) {
    Push(object);
    Out().push_back(object ? '{' : '[');
  }
  void Key(size_t i, size_t close) {
    Frame& f = Top();
    const std::string_view content = s_.substr(i + 1, close - i - 1);
    f.members.push_back(Member{content.find('\\') == std::string_view::npos ? std::string(content)
                                                                            : Unescape(s_.substr(i, close + 1 - i)),
                               Out().size(), 0});
    AppendEncoded(f.members.back().key, &Out());
    Out().push_back(':');
  }
  void Scalar(size_t i, size_t end, bool top) {
    if (s_[i] == '"') {
      std::string_view content = s_.substr(i + 1, end - i - 2);
      if (content.find('\\') == std::string_view::npos) {
        AppendEncoded(content, &Out());
      } else {
        AppendEncoded(Unescape(s_.substr(i, end - i)), &Out());
      }
      return;
    }
    std::string_view literal = s_.substr(i, end - i);
    if (literal[0] == 't' || literal[0] == 'f' || literal[0] == 'n' || IsIntegerLiteral(literal)) {
      Out().append(literal);
      return;
    }
    const double d = ReadDouble(literal).value_or(0);  // a valid number always reads
    // A magnitude beyond the largest double has no value to write in another form: the
    // literal is kept as it came, so that the record around it survives.
    if (!std::isfinite(d)) {
      Out().append(literal);
    } else {
      Out().append(top ? FormatPlain(d) : FormatInContainer(d));
    }
  }
  void Comma() {
    EndMember();
    Out().push_back(',');
  }
  void Close(size_t) {
    EndMember();
    Frame& f = Top();
    if (f.object) CloseObject(f);
    Out().push_back(f.object ? '}' : ']');
    --depth_;
  }

 private:
  static constexpr size_t npos = std::string_view::npos;

  struct Member {
    std::string key;
    size_t begin, end;
  };
  struct Frame {
    bool object;
    size_t start;
    std::vector<Member> members;
  };

  std::string& Out() { return *out_; }

  Frame& Top() { return frames_[depth_ - 1]; }

  // Notes where the last member of the innermost object ends, a comma or its closer being next.
  void EndMember() {
    Frame& f = Top();
    if (f.object && !f.members.empty()) f.members.back().end = Out().size();
  }

  // Opens a container at the current end of the output, reusing a frame left by an earlier one.
  void Push(bool object) {
    if (depth_ == frames_.size()) frames_.emplace_back();
    Frame& f = frames_[depth_++];
    f.object = object;
    f.start = Out().size();
    f.members.clear();
  }

  // Puts the members of a finished object in name order, keeping the last of equal names.
  void CloseObject(Frame& f) {
    std::vector<Member>& m = f.members;
    bool ordered = true;
    for (size_t k = 1; k < m.size() && ordered; ++k) ordered = m[k - 1].key < m[k].key;
    if (ordered) return;
    std::vector<size_t> order(m.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return m[a].key < m[b].key; });
    std::string& out = Out();
    if (out.size() - f.start > kLargeObject && m.size() <= kFewMembers) return ReorderInPlace(f, order);
    std::string& text = scratch_;
    text.assign(1, '{');
    Reserve(&text, out.size() - f.start + 1);
    for (size_t k = 0; k < order.size(); ++k) {
      if (k + 1 < order.size() && m[order[k]].key == m[order[k + 1]].key) continue;
      if (text.size() > 1) text.push_back(',');
      const Member& member = m[order[k]];
      text.append(out, member.begin, member.end - member.begin);
    }
    out.replace(f.start, std::string::npos, text);
  }

  // Reorders a large object with few members (a batch file's top level) inside the output by
  // rotating each member into place, so that no second copy of it is held at any time.
  void ReorderInPlace(Frame& f, const std::vector<size_t>& order) {
    std::string& out = Out();
    const std::vector<Member>& m = f.members;
    out.push_back(',');  // now every member is a segment ending in a comma
    std::vector<size_t> begin(m.size()), length(m.size());
    for (size_t k = 0; k < m.size(); ++k) {
      begin[k] = m[k].begin;
      length[k] = m[k].end + 1 - m[k].begin;
    }
    size_t pos = f.start + 1;
    for (size_t n = 0; n < order.size(); ++n) {
      size_t j = order[n];
      if (n + 1 < order.size() && m[j].key == m[order[n + 1]].key) {
        out.erase(begin[j], length[j]);
        for (size_t k = 0; k < m.size(); ++k) {
          if (begin[k] > begin[j]) begin[k] -= length[j];
        }
        continue;
      }
      if (begin[j] != pos) {
        std::rotate(out.begin() + pos, out.begin() + begin[j], out.begin() + begin[j] + length[j]);
        for (size_t k = 0; k < m.size(); ++k) {
          if (begin[k] >= pos && begin[k] < begin[j]) begin[k] += length[j];
        }
        begin[j] = pos;
      }
      pos += length[j];
    }
    out.pop_back();
  }

  std::string_view s_;
  std::string* out_;
  // The open containers: the first depth_ frames. Frames past them keep their member lists'
  // room, and so do the frames kept for the thread's next encoding.
  std::vector<Frame> frames_ = TakeKeptFrames();
  size_t depth_ = 0;

  static std::vector<Frame>& KeptFrames() {
    thread_local std::vector<Frame> kept;
    return kept;
  }
  static std::vector<Frame> TakeKeptFrames() { return std::move(KeptFrames()); }
  std::string scratch_;  // reused for reordering objects
};

// Copies one valid JSON value with the members of its objects in order of their names. A first
// pass checks the text and notes, for each container in the order they open, where it closes and
// which container opens after its last one inside; the second copies the text, stepping over a
// member's value by those notes, so that every byte is read once in each pass however deep the
// objects nest, and no object is copied twice.
class MemberSorter : public ReadNothing {
 public:
  MemberSorter(std::string_view s, int max_depth, std::string* out) : s_(s), max_depth_(max_depth), out_(out) {}

  // Takes the notes; false when the text is not exactly one valid JSON value.
  bool Check() { return ReadWhole(s_, *this); }

  // Of what ReadStrictly reads, where each container opens and closes.
  void Open(bool) {
    open_.push_back(notes_.size());
    notes_.push_back(Note{0, 0});
  }
  void Close(size_t end) {
    notes_[open_.back()].end = end;
    notes_[open_.back()].next = notes_.size();
    open_.pop_back();
  }

  // Copies the checked value.
  void Copy() { Value(SkipSpace(s_, 0), 0, 0); }

 private:
  // Objects with at most this many members are sorted by insertion.
  static constexpr size_t kInsertedMembers = 16;

  struct Note {
    size_t end;   // just past the closer
    size_t next;  // the container that opens next after this one's last one inside
  };
  struct Member {
    std::string_view key;   // the token, quotes included
    std::string_view name;  // decoded
    size_t value;
    size_t note;  // the value's container, when it is one
  };

  static bool Opens(char c) { return c == '{' || c == '['; }

  // Copies the checked value at s[i], nested `depth` deep, which is the container of note k
  // when it is one; returns the index just past it.
  size_t Value(size_t i, int depth, size_t k) {
    const char c = s_[i];
    if (!Opens(c) || depth > max_depth_) {
      const size_t end = Opens(c) ? notes_[k].end : ValueEnd(s_, i);
      out_->append(s_, i, end - i);
      return end;
    }
    out_->push_back(c);
    size_t j = SkipSpace(s_, i + 1);
    size_t inner = k + 1;  // the note of the next container inside
    if (c == '[') {
      while (s_[j] != ']') {
        if (s_[j] == ',') {
          out_->push_back(',');
          j = SkipSpace(s_, j + 1);
          continue;
        }
        const bool container = Opens(s_[j]);
        j = SkipSpace(s_, Value(j, depth + 1, inner));
        if (container) inner = notes_[inner].next;
      }
      out_->push_back(']');
      return j + 1;
    }
    // The members' list of each depth is kept for the next object there; a name that holds
    // escapes is decoded into names_ until the object is sorted.
    std::vector<Member>& members = members_[static_cast<size_t>(depth)];
    members.clear();
    const size_t decoded = names_.size();
    while (s_[j] != '}') {
      if (s_[j] == ',') {
        j = SkipSpace(s_, j + 1);
        continue;
      }
      const size_t key_end = StringClose(s_, j) + 1;
      Member m{s_.substr(j, key_end - j), s_.substr(j + 1, key_end - j - 2), SkipSpace(s_, SkipSpace(s_, key_end) + 1),
               inner};
      if (m.name.find('\\') != std::string_view::npos) m.name = names_.emplace_back(Unescape(m.key));
      if (Opens(s_[m.value])) {
        j = notes_[inner].end;
        inner = notes_[inner].next;
      } else {
        j = ValueEnd(s_, m.value);
      }
      j = SkipSpace(s_, j);
      members.push_back(m);
    }
    const auto before = [](const Member& a, const Member& b) { return a.name < b.name; };
    if (members.size() <= kInsertedMembers) {
      // Insertion, which keeps equal names in order, and takes one look at a list in order.
      for (size_t n = 1; n < members.size(); ++n) {
        const Member m = members[n];
        size_t at = n;
        for (; at > 0 && before(m, members[at - 1]); --at) members[at] = members[at - 1];
        members[at] = m;
      }
    } else {
      std::stable_sort(members.begin(), members.end(), before);
    }
    names_.resize(decoded);
    for (size_t n = 0; n < members.size(); ++n) {
      if (n) out_->push_back(',');
      out_->append(members[n].key).push_back(':');
      Value(members[n].value, depth + 1, members[n].note);
    }
    out_->push_back('}');
    return j + 1;
  }

  std::string_view s_;
  int max_depth_;
  std::string* out_;
  std::vector<Note> notes_;  // one for each container, in the order they open
  std::vector<size_t> open_;  // the notes of the containers not yet closed
  std::deque<std::vector<Member>> members_{static_cast<size_t>(max_depth_) + 1};
  std::deque<std::string> names_;
};

}  // namespace

bool AppendSortedMembers(std::string_view json, int max_depth, std::string* out) {
  MemberSorter sorter(json, max_depth, out);
  if (!sorter.Check()) return false;
  Reserve(out, out->size() + json.size());
  sorter.Copy();
  return true;
}

std::string Reencode(std::string_view json) {
  std::string out;
  Reserve(&out, json.size() + 64);
  Encoder encoder(json, &out);
  if (ReadStrictly(json, encoder) == std::string_view::npos) return "null";
  return out;
}

bool AppendCanonical(std::string_view json, std::string* out) {
  const size_t start = out->size();
  Reserve(out, start + json.size() + 64);
  Encoder encoder(json, out);
  if (!ReadWhole(json, encoder)) {
    out->resize(start);
    return false;
  }
  return true;
}

bool Valid(std::string_view json) {
  ReadNothing nothing;
  return ReadWhole(json, nothing);
}

}  // namespace json
