#include "json/indent.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "json/block_cursor.h"
#include "json/layout_scan.h"
#include "json/scan.h"

namespace json {
namespace {

constexpr size_t kWidth = 80;
// Containers nested deeper than this are written compactly, so that pathological nesting
// cannot make the output grow with the square of its depth.
constexpr size_t kMaxIndentDepth = 512;
// Output is handed on in pieces of about this size, so that it stays in the cache while written.
constexpr size_t kChunk = size_t{64} << 10;

// Classes of bytes looked up in one step.
constexpr uint8_t kGapChar = 1;         // passed over between values: white space, ',' and ':'
constexpr uint8_t kValueStartChar = 2;  // can begin a value
constexpr auto kCharClasses = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const bool gap = IsSpace(ch) || ch == ',' || ch == ':';
    const bool value_start = IsValueStart(ch);
    t[c] = static_cast<uint8_t>((gap ? kGapChar : 0) | (value_start ? kValueStartChar : 0));
  }
  return t;
}();

// Sixteen bytes moved as one (a vector move where the target has one).
struct Bytes16 {
  char b[16];
};

// Copies n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two overlapping moves.
template <class Word>
__attribute__((always_inline)) inline void CopyEnds(char* to, const char* from, size_t n) {
  Word head, tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// Copies n bytes; tokens are mostly short, and short ones are copied without a call.
__attribute__((always_inline)) inline void CopyBytes(char* to, const char* from, size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    CopyEnds<Bytes16>(to, from, n);
  } else if (n >= 8) {
    CopyEnds<uint64_t>(to, from, n);
  } else if (n >= 4) {
    CopyEnds<uint32_t>(to, from, n);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Writes n bytes from `from`, of which at least `readable` may be read, at q, which has room
// for 32 bytes more; returns the end of what it wrote. A run of up to 32 bytes is moved as 32,
// of which n are kept: no branch on its length.
__attribute__((always_inline)) inline char* CopyRun(char* q, const char* from, size_t n, size_t readable) {
  if (n <= 32 && readable >= 32) {
    std::memcpy(q, from, 32);
  } else {
    std::memcpy(q, from, n);
  }
  return q + n;
}

// The text being written: a buffer written through a pointer, handed to the sink in chunks.
// Positions count every byte written so far, so that a column or a mark survives a flush.
// Written into a string of the caller's instead (`whole`), it is all kept there, from the
// string's start, and handed to nobody, until Direct says that from now on it goes to the sink.
class Output {
 public:
  explicit Output(const IndentSink& sink, std::string* whole = nullptr) : sink_(sink), whole_(whole) {
    if (whole == nullptr) {
      Grow(2 * kChunk);
      return;
    }
    // The string's room from an earlier use is written over, not filled again.
    if (whole->size() < 2 * kChunk) whole->resize(2 * kChunk);
    buf_ = p_ = whole->data();
    limit_ = buf_ + whole->size();
  }

  // Makes room for n more bytes and returns where they go.
  __attribute__((always_inline)) char* Room(size_t n) {
    if (static_cast<size_t>(limit_ - p_) < n) Grow(n);
    return p_;
  }
  // Keeps what was written through Room up to end.
  void Commit(char* end) { p_ = end; }

  __attribute__((always_inline)) void Put(std::string_view s) {
    char* q = Room(s.size());
    CopyBytes(q, s.data(), s.size());
    p_ = q + s.size();
  }


  __attribute__((always_inline)) void Put(char c) { *Room(1) = c, ++p_; }

  // Writes n bytes from `from`, of which at least `readable` may be read. A run of up to 32
  // bytes is moved as 32, of which n are kept: no branch on its length.
  __attribute__((always_inline)) void PutRun(const char* from, size_t n, size_t readable) {
    p_ = CopyRun(Room(n + 32), from, n, readable);
  }

  // Keeps what was written up to q and makes room for n more bytes (without handing anything
  // on); returns where writing goes on.
  char* Grown(char* q, size_t n) {
    p_ = q;
    return Room(n);
  }
  // Where writing goes on: the end of what was written.
  char* Cursor() const { return p_; }
  // Hands on what was written up to q when a chunk has gathered, then makes room for n more
  // bytes; returns where writing goes on.
  char* Ready(char* q, size_t n) {
    p_ = q;
    Flush(false);
    return Room(n);
  }
  // Past this place a flush is due or fewer than n bytes of room are left.
  char* Due(size_t n) const { return whole_ ? limit_ - n : std::min(buf_ + kChunk, limit_ - n); }
  // The end of the room.
  char* Limit() const { return limit_; }

  size_t Pos() const { return PosOf(p_); }
  // The position of q, a place in the room last made.
  size_t PosOf(const char* q) const { return flushed_ + static_cast<size_t>(q - buf_); }
  // Drops what was written after pos, which must not have been flushed yet.
  void Truncate(size_t pos) { p_ = buf_ + (pos - flushed_); }

  // Hands the text written so far to the sink once a chunk has gathered, or always when last
  // (nothing while it is kept whole).
  void Flush(bool last) {
    size_t n = static_cast<size_t>(p_ - buf_);
    if (whole_ || n == 0 || (!last && n < kChunk)) return;
    sink_(std::string_view(buf_, n));
    flushed_ += n;
    p_ = buf_;
  }

  // The bytes kept in the caller's string, from its start.
  size_t Kept() const { return whole_ ? static_cast<size_t>(p_ - buf_) : 0; }
  // What is written from now on goes to the sink in chunks; what was kept is the caller's.
  void Direct() {
    if (!whole_) return;
    flushed_ += static_cast<size_t>(p_ - buf_);
    whole_ = nullptr;
    buf_ = p_ = limit_ = nullptr;
    Grow(2 * kChunk);
  }

 private:
  void Grow(size_t n) {
    size_t used = static_cast<size_t>(p_ - buf_);
    size_t capacity = std::max(2 * static_cast<size_t>(limit_ - buf_), used + n);
    if (whole_) {
      whole_->resize(capacity);
      buf_ = whole_->data();
    } else {
      std::unique_ptr<char[]> bigger(new char[capacity]);
      if (used) std::memcpy(bigger.get(), buf_, used);
      own_ = std::move(bigger);
      buf_ = own_.get();
    }
    p_ = buf_ + used;
    limit_ = buf_ + capacity;
  }

  const IndentSink& sink_;
  std::string* whole_ = nullptr;
  std::unique_ptr<char[]> own_;
  char* buf_ = nullptr;
  char* p_ = nullptr;
  char* limit_ = nullptr;
  size_t flushed_ = 0;
};

// Formats one JSON text; holds the input, the output and the open containers.
class Indenter {
 public:
  // With `into`, the layout is kept whole there rather than handed to sink (see Output).
  Indenter(std::string_view s, const IndentSink& sink, const IndentOptions* options = nullptr,
           std::string* into = nullptr)
      : s_(s),
        out_(sink, into),
        options_(options),
        width_(options ? options->width : kWidth),
        classify_(ActiveLayoutClassifier()),
        marker_(ActiveLayoutMarker()) {}

  void Run() { Advance(s_, false); }

  // Takes up the layout at s[at], just past a value and before the next member or element of
  // the innermost of the containers `objects` (true for an object, from the outermost in),
  // each of which already holds one: where StandsAt(at, objects) says the layout stands.
  void TakeUp(size_t at, const std::vector<bool>& objects) {
    stack_.clear();
    for (size_t d = 0; d < objects.size(); ++d) stack_.push_back(Frame{objects[d], d >= kMaxIndentDepth, 1});
    i_ = at;
    step_ = Step::kNext;
  }
  // Whether what the layout writes from here on is what a layout taken up so writes.
  bool StandsAt(size_t at, const std::vector<bool>& objects) const {
    if (options_ || step_ != Step::kNext || i_ != at || stack_.size() != objects.size()) return false;
    for (size_t d = 0; d < objects.size(); ++d) {
      const Frame& f = stack_[d];
      if (f.object != objects[d] || f.compact != (d >= kMaxIndentDepth) || f.count == 0) return false;
    }
    return true;
  }
  // Hands on all that was written.
  void Flush() { out_.Flush(true); }
  // Output::Kept and Output::Direct.
  size_t Kept() const { return out_.Kept(); }
  void Direct() { out_.Direct(); }

  // How much of the start of the text is behind the layout for good: nothing before it is read
  // again. Rebase(n) then says that the text given from now on starts n bytes later.
  size_t Behind() const { return step_ == Step::kValue || step_ == Step::kNext ? i_ : 0; }
  void Rebase(size_t n) {
    i_ -= n;
    mark_from_ = mark_from_ > n ? mark_from_ - n : 0;
    ForgetClasses();
  }

  // Lays out as much of the text as is decided by its first s.size() bytes, which extend the
  // text given before. With more to come, stops before a token, a member name or an array that
  // may go on past them, to go on from there with the next call; without, finishes the layout.
  void Advance(std::string_view s, bool more_coming) {
    s_ = s;
    ForgetClasses();
    more_coming_ = more_coming;
    if (step_ == Step::kStart) {
      const size_t i = Skip(0, [](char c) { return IsValueStart(c); });
      if (i >= s_.size()) {
        if (!more_coming_) step_ = Step::kDone;
        return;
      }
      if (options_) out_.Put(options_->prefix);
      i_ = i;
      counts_break_ = false;  // nothing stands before the top-level value
      step_ = Step::kValue;
    }
    while (step_ != Step::kDone) {
      if (step_ == Step::kValue) {
        const size_t end = WriteValue(i_, counts_break_);
        if (end == kWait) break;
        i_ = end;
        step_ = Step::kNext;
      }
      if (!options_) {
        MarkRun();
        PlainRun();
        if (step_ == Step::kValue) continue;
      }
      const Next next = NextChild(&i_, &counts_break_);
      if (next == Next::kWait) break;
      step_ = next == Next::kChild ? Step::kValue : Step::kDone;
      if (step_ == Step::kDone) out_.Put('\n');
    }
    out_.Flush(step_ == Step::kDone);
  }

 private:
  // Where the layout stands between calls of Advance: before the top-level value, before a value
  // (its line begun), after a value, or done.
  enum class Step { kStart, kValue, kNext, kDone };
  enum class Next { kChild, kEnd, kWait };
  static constexpr size_t kWait = ~size_t{0};

  // Whether a decision at i needs bytes that have not come yet: i is past what has come, and
  // more is to come.
  bool Waits(size_t i) const { return more_coming_ && i >= s_.size(); }

  struct Frame {
    bool object;
    bool compact;
    size_t count;
  };

  // The classes of the text's bytes, a window of blocks at a time; block b covers the bytes
  // [64 b, 64 b + 64) of s_. A last block shorter than 64 bytes is classified from a copy
  // padded with NUL bytes, which are in no class.
  static constexpr size_t kWindow = 64;

  const LayoutBlock& BlockAt(size_t b) {
    if (b - window_start_ >= window_blocks_) Classify(b);
    return window_[b - window_start_];
  }

  void Classify(size_t b) {
    const size_t whole = s_.size() / 64;
    window_start_ = b;
    if (b < whole) {
      window_blocks_ = std::min(kWindow, whole - b);
      classify_(s_.data() + 64 * b, window_blocks_, window_.data());
      return;
    }
    char tail[64] = {};
    std::memcpy(tail, s_.data() + 64 * b, s_.size() - 64 * b);
    classify_(tail, 1, window_.data());
    window_blocks_ = 1;
  }

  // Forgets the classes, when the text has moved or grown.
  void ForgetClasses() { window_blocks_ = 0; }

  enum class Class { kQuote, kEnd, kNotGap };

  // Finds bytes of the text by their classes, holding the classes of the block it last read
  // (a loop that writes keeps them this way rather than reading them back after each write).
  class Finder {
   public:
    explicit Finder(Indenter& in) : in_(in), s_(in.s_.data()), n_(in.s_.size()) {}

    // Index of the first byte at or after k of the class `what` (kNotGap: of none of the gap
    // bytes), or the text's size when there is none.
    template <Class what>
    __attribute__((always_inline)) size_t Next(size_t k) {
      for (;;) {
        if (k >= n_) return n_;
        const size_t b = k / 64;
        if (b != held_) {
          m_ = in_.BlockAt(b);
          held_ = b;
        }
        const uint64_t bits = (what == Class::kQuote ? m_.quotes : what == Class::kEnd ? m_.ends : ~m_.gaps) &
                              (~uint64_t{0} << (k % 64));
        if (bits != 0) return std::min(64 * b + static_cast<size_t>(__builtin_ctzll(bits)), n_);
        k = 64 * (b + 1);
      }
    }

    // Index of the quote that closes the string opened at k, or the text's size when none
    // does: the first quote after it that does not end a run of backslashes of odd length.
    __attribute__((always_inline)) size_t Close(size_t k) {
      for (size_t q = k + 1;; ++q) {
        q = Next<Class::kQuote>(q);
        if (q >= n_) return n_;
        size_t slashes = 0;
        while (s_[q - 1 - slashes] == '\\') ++slashes;  // stops at the opening quote at the latest
        if (slashes % 2 == 0) return q;
      }
    }

   private:
    Indenter& in_;
    const char* const s_;
    const size_t n_;
    size_t held_ = ~size_t{0};
    LayoutBlock m_{};
  };

  template <Class what>
  size_t Seek(size_t i) {
    return Finder(*this).Next<what>(i);
  }

  // Index of the first byte at or after i for which stop is true, or s_.size(). White space,
  // commas and colons never stop it, so they are passed over a block at a time.
  template <class Pred>
  __attribute__((always_inline)) size_t Skip(size_t i, Pred stop) {
    for (;;) {
      i = Seek<Class::kNotGap>(i);
      if (i >= s_.size() || stop(s_[i])) return i;
      ++i;
    }
  }

  // Index after the string, number or word token at i.
  size_t ScalarEnd(size_t i) {
    if (s_[i] == '"') return std::min(Finder(*this).Close(i) + 1, s_.size());
    return Seek<Class::kEnd>(i + 1);
  }

  // Writes the token s_[i, end) found by ScalarEnd: strings as written (an unterminated one
  // closed), numbers as written, and words as the word their first letter names.
  void PutScalar(size_t i, size_t end) {
    switch (s_[i]) {
      case 't': return out_.Put("true");
      case 'f': return out_.Put("false");
      case 'n': return out_.Put("null");
      case '"': break;
      default: return out_.Put(s_.substr(i, end - i));
    }
    std::string_view token = s_.substr(i, end - i);
    if (end < s_.size() || StringClose(token, 0) != std::string_view::npos) return out_.Put(token);
    // Unterminated: a final lone backslash would escape the closing quote, so it goes.
    size_t slashes = 0;
    while (slashes < token.size() - 1 && token[token.size() - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 1) token.remove_suffix(1);
    out_.Put(token);
    out_.Put('"');
  }

  // Writes the member name at i and its colon; returns the index after the name.
  size_t PutKey(size_t i, bool compact) {
    size_t end = ScalarEnd(i);
    if (end == s_.size()) {
      PutScalar(i, end);
      out_.Put(compact ? std::string_view(":") : std::string_view(": "));
      return end;
    }
    size_t n = end - i;
    char* q = out_.Room(n + 2);
    CopyBytes(q, s_.data() + i, n);
    q[n] = ':';
    q[n + 1] = ' ';
    out_.Commit(q + n + (compact ? 1 : 2));
    return end;
  }

  size_t LineLength() const { return out_.Pos() - line_start_; }

  // A comma, a line break and the indentation of every depth an open container can be
  // written at.
  static constexpr auto kBreak = [] {
    std::array<char, 2 + 2 * kMaxIndentDepth> b{};
    b.fill(' ');
    b[0] = ',';
    b[1] = '\n';
    return b;
  }();

  // Starts a new line indented for depth, after a comma when one is due.
  void NewLine(size_t depth, bool comma = false) {
    out_.Flush(false);
    if (options_) {
      out_.Put(comma ? std::string_view(",\n") : std::string_view("\n"));
      line_start_ = out_.Pos();
      out_.Put(options_->prefix);
      // The indentation of every depth so far, written once and then copied whole.
      while (indents_.size() < depth * options_->indent.size()) indents_ += options_->indent;
      out_.Put(std::string_view(indents_).substr(0, depth * options_->indent.size()));
      return;
    }
    const size_t from = comma ? 0 : 1;
    out_.PutRun(kBreak.data() + from, 2 - from + 2 * depth, kBreak.size() - from);
    line_start_ = out_.Pos() - 2 * depth;
  }

  // Writes the one-line form of the array at i when it holds no object and fits in room,
  // storing the index after the array in *end; otherwise writes nothing and returns false.
  // Nothing is flushed meanwhile, so that a failed attempt can be taken back.
  // With more text to come, an array that reaches past what came is undecided: nothing is
  // written, *end is kWait and the result false.
  bool OneLine(size_t i, size_t room, size_t* end) {
    const size_t mark = out_.Pos();
    auto fail = [&] {
      out_.Truncate(mark);
      return false;
    };
    auto used = [&] { return out_.Pos() - mark; };
    size_t depth = 0;
    bool opened = true;  // nothing written yet at this level
    for (;;) {
      char c = s_[i];
      if (c == '{') return fail();
      if (!opened) out_.Put(", ");
      opened = c == '[';
      if (c == '[') {
        out_.Put('[');
        ++depth;
        ++i;
      } else {
        size_t token_end = ScalarEnd(i);
        if (Waits(token_end)) {
          *end = kWait;
          return fail();
        }
        // A string or number is written at least as long as it stands, so one longer than the
        // room left fails without being copied.
        bool word = c == 't' || c == 'f' || c == 'n';
        if (!word && used() + (token_end - i) > room) return fail();
        PutScalar(i, token_end);
        i = token_end;
      }
      for (;;) {
        if (used() > room) return fail();
        i = Skip(i, [](char ch) { return IsValueStart(ch) || ch == ']'; });
        if (Waits(i)) {
          *end = kWait;
          return fail();
        }
        if (i < s_.size() && s_[i] != ']') break;
        out_.Put(']');
        opened = false;
        if (i < s_.size()) ++i;
        if (--depth == 0) {
          if (used() > room) return fail();
          *end = i;
          return true;
        }
      }
    }
  }

  // Writes the value at i; a container that is not written whole here is left open on the
  // stack for NextChild. Returns the index after what was consumed, or kWait, having written
  // nothing, when that depends on bytes still to come.
  size_t WriteValue(size_t i, bool counts_break) {
    char c = s_[i];
    if (c != '{' && c != '[') {
      const size_t end = ScalarEnd(i);
      if (Waits(end)) return kWait;
      PutScalar(i, end);
      return end;
    }
    bool object = c == '{';
    size_t first = Skip(i + 1, [object](char ch) {
      return object ? (ch == '"' || ch == '}') : (IsValueStart(ch) || ch == ']');
    });
    if (Waits(first)) return kWait;
    if (first >= s_.size() || s_[first] == (object ? '}' : ']')) {
      out_.Put(object ? "{}" : "[]");
      return first < s_.size() ? first + 1 : first;
    }
    bool compact = stack_.size() >= kMaxIndentDepth;
    if (!object && !compact) {
      size_t line = LineLength() + (counts_break ? 1 : 0);
      size_t room = line < width_ ? width_ - line : 0;
      size_t end = 0;
      if (room > 3 && OneLine(i, room, &end)) return end;
      if (end == kWait) return kWait;
    }
    out_.Put(c);
    stack_.push_back(Frame{object, compact, 0});
    return first;
  }

  // Moves to the next value to write: the next member or element of the innermost open
  // container, closing the containers that have no more. kEnd when everything is closed; kWait
  // when the next member or element has not come whole up to its value, *i then where to go on.
  Next NextChild(size_t* i, bool* counts_break) {
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      char closer = f.object ? '}' : ']';
      size_t j = Skip(*i, [&f, closer](char ch) {
        return ch == closer || (f.object ? ch == '"' : IsValueStart(ch));
      });
      if (Waits(j) || (more_coming_ && f.object && j < s_.size() && s_[j] == '"' && Waits(ValueAfterKey(j)))) {
        *i = j;
        return Next::kWait;
      }
      if (j >= s_.size() || s_[j] == closer) {
        bool compact = f.compact;
        stack_.pop_back();
        if (!compact) NewLine(stack_.size());
        out_.Put(closer);
        *i = j < s_.size() ? j + 1 : j;
        continue;
      }
      bool comma = f.count++ > 0;
      if (!f.compact) {
        NewLine(stack_.size(), comma);
      } else if (comma) {
        out_.Put(',');
      }
      *counts_break = f.object || f.count == 1;
      if (!f.object) {
        *i = j;
        return Next::kChild;
      }
      j = PutKey(j, f.compact);
      j = SkipSpace(s_, j);
      if (j < s_.size() && s_[j] == ':') ++j;
      j = Skip(j, [](char ch) { return IsValueStart(ch) || ch == '}'; });
      if (j >= s_.size() || s_[j] == '}') {
        out_.Put("null");
        *i = j;
        continue;
      }
      *i = j;
      return Next::kChild;
    }
    return Next::kEnd;
  }

  // What a value's first byte makes of it in MarkRun: copied as written, a word written as the
  // word its letter names, or anything else (left to the other steps).
  enum ValueKind : uint8_t { kOddValue, kCopiedValue, kTrue, kFalse, kNull };
  static constexpr auto kValueKinds = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
      const char ch = static_cast<char>(c);
      t[c] = ch == 't' ? kTrue : ch == 'f' ? kFalse : ch == 'n' ? kNull
             : ch == '"' || ch == '-' || (ch >= '0' && ch <= '9') ? kCopiedValue : kOddValue;
    }
    return t;
  }();
  // The words, each padded to 8 bytes so that it is moved as one word.
  struct Word {
    char bytes[8];
    size_t size;
  };
  static constexpr std::array<Word, 5> kWords = {{{"", 0}, {"", 0}, {"true", 4}, {"false", 5}, {"null", 4}}};

  // Room kept free past each mark, so that what is written up to the next one needs no other
  // check: two of the deepest line breaks (a member's own, and the one before the closer that
  // ends its container right after it), each moved as at least 32 bytes, and moves of up to 64
  // bytes. Longer runs make room for themselves.
  static constexpr size_t kSlack = 2 * (2 * kMaxIndentDepth + 34) + 256;
  // After MarkRun stops at white space or another byte it leaves alone, the other steps go on
  // for a while before it is tried again: kMarkPause bytes, twice as many after each try that
  // laid out less than that, up to kMarkPauseMost.
  static constexpr size_t kMarkPause = 2048;
  static constexpr size_t kMarkPauseMost = size_t{1} << 20;

  // The blocks MarkRun has marked, a window of them at a time: block `start` + k in marks[k],
  // for the blocks before `end`. Marks from the first odd byte on are dropped, and no block is
  // marked after its block: the loop stops there. The last whole block of the text is never
  // marked, so that every mark has 64 bytes of text after it to read. Beside them, what the
  // loop writes often and reads seldom, kept in memory rather than in registers.
  struct MarkWindow {
    const char* s;
    size_t whole;  // the blocks that may be marked
    size_t start = 0, end = 0;
    size_t odd = ~size_t{0};  // the first odd byte marked
    LayoutMarker marker;
    LayoutCarry carry;
    // The last mark: where the output and the text stood, and whether the innermost container
    // had just been opened (its first member or element still to come).
    uintptr_t mark_q;
    const char* mark_p;
    bool mark_opened;
    uintptr_t line = 0;           // where the output's line began, once MarkRun began one
    char* due;                    // where a flush or more room is due
    const char* first = nullptr;  // where the first element of the innermost array begins
    std::array<LayoutMarks, 32> marks;

    // Marks up to `count` more blocks after `end`.
    void Mark(size_t count) {
      count = std::min({count, whole - end, marks.size() - (end - start)});
      LayoutMarks* const from = &marks[end - start];
      marker(s + 64 * end, count, from, &carry);
      for (size_t k = 0; k < count; ++k) {
        if (from[k].odd != 0) {
          odd = 64 * (end + k) + static_cast<size_t>(__builtin_ctzll(from[k].odd));
          from[k].marks &= (uint64_t{1} << (odd % 64)) - 1;
          count = k + 1;
          break;
        }
      }
      end += count;
    }
    // Whether more blocks can be marked.
    bool Open() const { return odd == ~size_t{0} && end < whole; }
    // Moves the window to begin at the block of `from` (one of it) and marks as many blocks as
    // it holds; returns the new place of `from`.
    const LayoutMarks* Slide(const LayoutMarks* from) {
      const size_t k = static_cast<size_t>(from - marks.data());
      std::copy(marks.begin() + k, marks.begin() + (end - start), marks.begin());
      start += k;
      Mark(marks.size());
      return marks.data();
    }
    const LayoutMarks* Last() const { return marks.data() + (end - start); }
  };

  // The standard layout of compact text, as NextChild, WriteValue and PlainRun lay it out, from
  // the marks of whole blocks (LayoutMarks): every place it stops at is a mark, the run before
  // a mark is a name, a value or nothing, and each is copied whole; a line is written with one
  // check of the room left. It stops at the first odd byte (white space among them), near the
  // end of the text, and at anything its steps do not expect, taking back what it wrote since
  // the last value it ended or container it opened (its mark: the output, the stack and the
  // index as the other steps leave them between values), and the other steps go on from there.
  // Those steps begin every line they write, so that the line it stood in need not be told.
  void MarkRun() {
    if (stack_.empty() || stack_.back().compact || i_ < mark_from_) return;
    const char* const s = s_.data();
    if (s_.size() < 128 || i_ >= 64 * (s_.size() / 64 - 1)) return;

    const size_t from = i_;
    MarkWindow w;
    w.s = s;
    w.whole = s_.size() / 64 - 1;
    w.start = w.end = i_ / 64;
    w.marker = marker_;
    w.carry.keep = ~uint64_t{0} << (i_ % 64);
    if (i_ > 0 && (s[i_ - 1] == ',' || s[i_ - 1] == ':' || s[i_ - 1] == '[' || s[i_ - 1] == '{')) {
      w.carry.after_opener = uint64_t{1} << (i_ % 64);
    }
    w.Mark(4);
    // The block whose marks are in bits: its marks, its first byte, and the end of the window.
    const LayoutMarks* cur = w.marks.data();
    const char* block = s + 64 * w.start;
    const LayoutMarks* last = w.Last();
    uint64_t bits = cur->marks;  // its marks not yet taken
    auto slide = [&]() __attribute__((always_inline)) {
      cur = w.Slide(cur);
      last = w.Last();
    };
    // The next mark, or nullptr past the marked blocks.
    auto next = [&]() __attribute__((always_inline)) -> const char* {
      while (bits == 0) [[unlikely]] {
        if (++cur == last) [[unlikely]] {
          if (!w.Open()) return nullptr;
          slide();
        }
        bits = cur->marks;
        block += 64;
      }
      const char* const p = block + __builtin_ctzll(bits);
      bits &= bits - 1;
      return p;
    };

    // The output, written through q; places in it as integers, which a flush or a larger
    // buffer moves along with q.
    char* q = out_.Cursor();
    w.due = out_.Due(kSlack);
    auto at = [](const char* ptr) { return reinterpret_cast<uintptr_t>(ptr); };
    w.mark_q = at(q);
    w.mark_p = s + i_;
    w.mark_opened = stack_.back().count == 0;
    // Makes room for n more bytes, after handing on a chunk when flush is true (at the mark
    // only: what was written after it is not handed on, so that it can be taken back).
    auto ready = [&](size_t n, bool flush) __attribute__((always_inline)) {
      const uintptr_t was = at(q);
      q = flush ? out_.Ready(q, n) : out_.Grown(q, n);
      w.due = out_.Due(kSlack);
      w.mark_q += at(q) - was;
      w.line += at(q) - was;
    };
    auto set_mark = [&](const char* i, bool opened) __attribute__((always_inline)) {
      w.mark_q = at(q), w.mark_p = i, w.mark_opened = opened;
      if (q >= w.due) [[unlikely]] ready(kSlack, true);
    };
    // Copies the n bytes at from where the room is known to be enough: a run of up to 32 is
    // moved as 32 (every mark has 64 bytes of text after it).
    auto copy = [&](const char* from, size_t n) __attribute__((always_inline)) {
      if (n <= 32) [[likely]] {
        std::memcpy(q, from, 32);
      } else {
        std::memcpy(q, from, n);
      }
      q += n;
    };
    // Copies a run of any length, making room for a long one first.
    auto put = [&](const char* from, size_t n) __attribute__((always_inline)) {
      if (n > 32 && static_cast<size_t>(out_.Limit() - q) < n + kSlack) [[unlikely]] ready(n + kSlack, false);
      copy(from, n);
    };
    // Writes the scalar value [a, a + n) as PutScalar would, with `write` for what is copied;
    // false, having written nothing, for one left to the other steps.
    auto put_value = [&](const char* a, size_t n, auto write) __attribute__((always_inline)) {
      const uint8_t kind = kValueKinds[static_cast<unsigned char>(*a)];
      if (kind == kCopiedValue) [[likely]] {
        write(a, n);
      } else {
        if (kind == kOddValue) return false;
        std::memcpy(q, kWords[kind].bytes, 8);
        q += kWords[kind].size;
      }
      return true;
    };
    size_t indent = 2 * stack_.size();  // the indentation of the innermost container's lines
    auto line_break = [&](bool comma) __attribute__((always_inline)) {
      const size_t from = comma ? 0 : 1;
      copy(kBreak.data() + from, 2 - from + indent);
      w.line = at(q) - indent;
    };

    // The one-line form of the array opened at p, written at q when it fits in room; *closer
    // is then its closing bracket. Looks at the marks of the two blocks after p's at the most:
    // what is not decided by then is left to the other steps.
    enum class OneLineForm { kFits, kBreaks, kLeft };
    auto one_line = [&](const char* p, size_t room, const char** closer) __attribute__((always_inline)) {
      char* const start = q;
      const LayoutMarks* const stop = std::min(cur + 2, last - 1);
      *q++ = '[';
      size_t open = 1;    // arrays open on the line
      char before = '[';  // the mark before the run
      for (const char* k = p;;) {
        while (bits == 0) {
          if (cur == stop) return OneLineForm::kLeft;
          bits = (++cur)->marks;
          block += 64;
        }
        const char* const m = block + __builtin_ctzll(bits);
        bits &= bits - 1;
        const char c = *m;
        const size_t n = static_cast<size_t>(m - k - 1);
        if (c == ',' || c == ']') {
          if (n != 0) {
            if (before == ']') return OneLineForm::kLeft;
            const uint8_t kind = kValueKinds[static_cast<unsigned char>(k[1])];
            if (kind == kOddValue) return OneLineForm::kLeft;
            const size_t written = kind == kCopiedValue ? n : kWords[kind].size;
            if (static_cast<size_t>(q - start) + written + open > room) return OneLineForm::kBreaks;
            put_value(k + 1, n, copy);
          } else if (before == ',' || (before == '[' && c == ',')) {
            return OneLineForm::kLeft;  // a value missing
          }
          if (c == ',') {
            // Counted with the element after it: the other steps write it only when one comes.
            std::memcpy(q, ", ", 2);
            q += 2;
            before = c;
            k = m;
            continue;
          } else {
            *q++ = ']';
            if (--open == 0) {
              *closer = m;
              return static_cast<size_t>(q - start) <= room ? OneLineForm::kFits : OneLineForm::kBreaks;
            }
          }
        } else if (c == '[' && n == 0 && before != ']') {
          *q++ = '[';
          ++open;
        } else if (c == '{' && n == 0 && before != ']') {
          return OneLineForm::kBreaks;
        } else {
          return OneLineForm::kLeft;
        }
        if (static_cast<size_t>(q - start) > room) return OneLineForm::kBreaks;
        before = c;
        k = m;
      }
    };

    const char* prev = s + i_ - 1;  // the last mark taken
    char closer = stack_.back().object ? '}' : ']';
    if (w.mark_opened) w.first = s + i_;
    const char* p = nullptr;
    char c = 0;
    if (q >= w.due) ready(kSlack, true);
    if (!w.mark_opened) goto after;
    line_break(false);  // before the first member or element
    if (closer == ']') goto value;

  name:  // A member's name is due, its line begun.
    // Mostly a scalar and a comma follow: such members are laid out here one after another.
    for (;;) {
      p = next();
      if (p == nullptr || *p != ':' || prev[1] != '"') [[unlikely]] goto stop;
      const char* const v = next();  // the mark after the value
      put(prev + 1, static_cast<size_t>(p - prev - 1));
      std::memcpy(q, ": ", 2);
      q += 2;
      prev = p;
      p = v;
      if (v == nullptr) [[unlikely]] goto stop;
      c = *v;
      if (v == prev + 1) [[unlikely]] goto value_at;
      if (!put_value(prev + 1, static_cast<size_t>(v - prev - 1), put)) [[unlikely]] goto stop;
      prev = v;
      if (c != ',') [[unlikely]] goto ended;
      set_mark(v, false);
      line_break(true);
    }

  value:  // A value is due, after the name or the line break it follows.
    p = next();
    if (p == nullptr) goto stop;
    c = *p;
  value_at:  // The mark after it is p, c.
    if (p != prev + 1) {
      if (!put_value(prev + 1, static_cast<size_t>(p - prev - 1), put)) goto stop;
      prev = p;
      goto ended;
    }
    if (c != '[' && c != '{') goto stop;
    {
      const char inner = p[1];
      if (inner == (c == '[' ? ']' : '}')) {  // empty
        if (next() != p + 1) goto stop;
        q[0] = c, q[1] = inner;
        q += 2;
        prev = p + 1;
        set_mark(p + 2, false);
        goto after;
      }
      if (indent >= 2 * kMaxIndentDepth || (c == '{' && inner != '"')) goto stop;
      // The other steps pass over bytes that cannot begin a value: "[x]" is empty to them.
      if (inner != '[' && inner != '{' && kValueKinds[static_cast<unsigned char>(inner)] == kOddValue) goto stop;
      if (c == '[' && inner != '{') {
        const size_t width = (at(q) - w.line) + (closer == '}' || p == w.first ? 1 : 0);
        const size_t room = width < width_ ? width_ - width : 0;
        if (room > 3) {
          if (last - cur <= 2 && w.Open()) slide();
          const LayoutMarks* const cur_was = cur;
          const char* const block_was = block;
          const uint64_t bits_was = bits;
          char* const q_was = q;
          const char* end = nullptr;
          const OneLineForm form = one_line(p, room, &end);
          if (form == OneLineForm::kLeft) goto stop;
          if (form == OneLineForm::kFits) {
            prev = end;
            set_mark(end + 1, false);
            goto after;
          }
          cur = cur_was, block = block_was, bits = bits_was, q = q_was;
        }
      }
      // Laid out over lines: opened on the stack, its first member or element on the next.
      *q++ = c;
      stack_.back().count = 1;
      stack_.push_back(Frame{c == '{', false, 1});
      indent += 2;
      closer = c == '{' ? '}' : ']';
      prev = p;
      w.first = p + 1;
      set_mark(p + 1, true);
      line_break(false);
      if (c == '{') goto name;
      goto value;
    }

  after:  // A value has ended: a comma or a closer is due right after it.
    p = next();
    if (p != prev + 1) goto stop;  // nullptr too
    c = *p;
    prev = p;

  ended:  // The value before the mark at prev, c, has ended.
    if (c == ',') {
      set_mark(p, false);
      line_break(true);
      if (closer == '}') goto name;
      goto value;
    }
    if (c != closer) goto stop;
    stack_.pop_back();
    indent -= 2;
    line_break(false);
    *q++ = c;
    set_mark(p + 1, false);
    if (indent == 0) goto stop;
    closer = stack_.back().object ? '}' : ']';
    goto after;

  stop:  // Back to the last mark.
    out_.Commit(reinterpret_cast<char*>(w.mark_q));
    i_ = static_cast<size_t>(w.mark_p - s);
    if (!stack_.empty()) stack_.back().count = w.mark_opened ? 0 : 1;
    if (w.odd != ~size_t{0} && cur >= last - 1) {
      mark_pause_ = i_ - from < kMarkPause ? std::min(2 * mark_pause_, kMarkPauseMost) : kMarkPause;
      mark_from_ = w.odd + mark_pause_;
    }
  }

  // NextChild and WriteValue for the standard layout, as long as what comes is plain: members
  // whose name is a whole string followed by a value, elements, strings, numbers and words that
  // end before the text does, and containers closing. At anything else it stops where those
  // steps go on (a container value to write: step_ kValue), the general steps taking it from
  // there; nothing is written for what it leaves to them.
  void PlainRun() {
    const char* const s = s_.data();
    const size_t n = s_.size();
    size_t i = i_;
    Finder find(*this);
    auto not_gap = [&find](size_t k) { return find.Next<Class::kNotGap>(k); };
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.compact) break;
      // Mostly a comma and the next member or element, else a closer right after the value.
      size_t j = i;
      if (j + 1 < n && s[j] == ',' && !(kCharClasses[static_cast<unsigned char>(s[j + 1])] & kGapChar)) {
        ++j;
      } else if (j >= n || (kCharClasses[static_cast<unsigned char>(s[j])] & kGapChar)) {
        j = not_gap(i);
        if (j >= n) break;
      }
      const char c = s[j];
      const size_t depth = stack_.size();
      if (c == (f.object ? '}' : ']')) {
        stack_.pop_back();
        out_.Flush(false);
        char* q = out_.Room(2 * depth + 64);
        q = Break(q, depth - 1, false);
        *q++ = c;
        out_.Commit(q);
        i = j + 1;
        continue;
      }
      size_t v = j;         // where the value begins
      size_t name_end = j;  // after the member's name
      if (f.object) {
        if (c != '"') break;
        const size_t close = find.Close(j);
        if (close >= n) break;
        name_end = close + 1;
        // Mostly a colon and the value.
        v = name_end + 2 < n && s[name_end] == ':' &&
                    !(kCharClasses[static_cast<unsigned char>(s[name_end + 1])] & kGapChar)
                ? name_end + 1
                : not_gap(name_end);
      }
      if (v >= n || !(kCharClasses[static_cast<unsigned char>(s[v])] & kValueStartChar)) break;
      const char first = s[v];
      size_t end = v;  // after a scalar value or an object begun here; v for an array
      size_t member = 0;  // the first member of an object begun here, 0 for an empty one
      if (first == '"') {
        end = find.Close(v) + 1;
        if (end >= n) break;
      } else if (first == '{') {
        // Empty, or opened on the stack when its first member is a name (as WriteValue does).
        const size_t k = not_gap(v + 1);
        if (k >= n || depth >= kMaxIndentDepth) break;
        if (s[k] == '}') {
          end = k + 1;
        } else if (s[k] == '"') {
          end = member = k;
        } else {
          break;
        }
      } else if (first != '[') {
        end = find.Next<Class::kEnd>(v + 1);
        if (end >= n) break;
      }
      out_.Flush(false);
      char* q = out_.Room(2 * depth + (name_end - j) + (end - v) + 128);
      q = Break(q, depth, f.count++ > 0);
      const bool counts_break = f.object || f.count == 1;
      if (f.object) {
        // The name as written (up to its closing quote) and ": ".
        q = CopyRun(q, s + j, name_end - j, n - j);
        std::memcpy(q, ": ", 2);
        q += 2;
      }
      if (end == v) {
        out_.Commit(q);
        // An array: empty, holding objects, or of scalars on one line are laid out here.
        const size_t after = PlainArray(v, depth, counts_break, find);
        if (after == 0) {
          i_ = v;
          counts_break_ = counts_break;
          step_ = Step::kValue;
          return;
        }
        i = after;
        continue;
      }
      switch (first) {
        case '{':
          *q = '{';
          if (member == 0) {
            *++q = '}';
          } else {
            stack_.push_back(Frame{true, false, 0});
          }
          ++q;
          break;
        default: q = PutPlainScalar(q, v, end);
      }
      out_.Commit(q);
      i = end;
    }
    i_ = i;
  }

  // WriteValue for the array at v, in PlainRun, when it is empty (written "[]"), when its first
  // element is an object (opened on the stack: it cannot stand on one line), or when it holds
  // scalars and arrays of them that end before the text does and its one-line form fits in the
  // room WriteValue gives it. Returns the index where the layout goes on, or 0, having written
  // nothing, for WriteValue to take it (as it does any array with something else in it).
  size_t PlainArray(size_t v, size_t depth, bool counts_break, Finder& find) {
    const char* const s = s_.data();
    const size_t n = s_.size();
    // Where an element or a closer stands after white space, commas and colons; n for
    // anything else.
    auto next = [&](size_t at) {
      // Mostly the element or closer itself, or a comma right before it.
      if (at + 1 < n && s[at] == ',') ++at;
      if (at < n) {
        const unsigned char c = static_cast<unsigned char>(s[at]);
        if (kCharClasses[c] & kValueStartChar || c == ']') return at;
        if (!(kCharClasses[c] & kGapChar)) return n;
      }
      at = find.Next<Class::kNotGap>(at);
      return at < n && (kCharClasses[static_cast<unsigned char>(s[at])] & kValueStartChar || s[at] == ']') ? at : n;
    };
    const size_t k = next(v + 1);
    if (k >= n) return 0;
    if (s[k] == ']') {
      out_.Put("[]");
      return k + 1;
    }
    if (depth >= kMaxIndentDepth) return 0;
    if (s[k] == '{') {
      out_.Put('[');
      stack_.push_back(Frame{false, false, 0});
      return k;
    }
    const size_t line = LineLength() + (counts_break ? 1 : 0);
    const size_t room = line < width_ ? width_ - line : 0;
    if (room <= 3) return 0;
    // Written past the end of the output, kept only when the whole array fits.
    char* const start = out_.Room(room + 64);
    char* q = start;
    *q++ = '[';
    size_t open = 1;     // arrays open on the line
    bool opened = true;  // nothing written yet in the innermost
    for (size_t at = k;;) {
      const char c = s[at];
      if (c == '{') return 0;
      const size_t comma = opened ? 0 : 2;
      // Each check counts the closers still due, one for each array open after the element.
      if (c == '[') {
        if (static_cast<size_t>(q - start) + comma + 1 + open + 1 > room) return 0;
        std::memcpy(q, ", ", 2);
        q += comma;
        *q++ = '[';
        ++open;
        ++at;
      } else {
        const size_t e = c == '"' ? find.Close(at) + 1 : find.Next<Class::kEnd>(at + 1);
        if (e >= n) return 0;
        const size_t written = c == 't' || c == 'n' ? 4 : c == 'f' ? 5 : e - at;
        if (static_cast<size_t>(q - start) + comma + written + open > room) return 0;
        std::memcpy(q, ", ", 2);
        q = PutPlainScalar(q + comma, at, e);
        at = e;
      }
      opened = c == '[';
      // The closers that follow, each ending an array written whole.
      for (;;) {
        at = next(at);
        if (at >= n) return 0;
        if (s[at] != ']') break;
        *q++ = ']';
        opened = false;
        ++at;
        if (--open == 0) {
          out_.Commit(q);
          return at;
        }
      }
    }
  }

  // Writes at q the scalar s_[i, end), which ends before the text does, as PutScalar would:
  // words as the word their first letter names, anything else as written. q must have room
  // for end - i + 32 bytes.
  __attribute__((always_inline)) char* PutPlainScalar(char* q, size_t i, size_t end) {
    switch (s_[i]) {
      case 't': std::memcpy(q, "true", 4); return q + 4;
      case 'f': std::memcpy(q, "false", 5); return q + 5;
      case 'n': std::memcpy(q, "null", 4); return q + 4;
      default: return CopyRun(q, s_.data() + i, end - i, s_.size() - i);
    }
  }

  // Writes at q a line break (after a comma when one is due) and the indentation of depth, in
  // the standard layout, and notes where the line begins; returns the end of what it wrote.
  // q must have room for 2 * depth + 34 bytes.
  __attribute__((always_inline)) char* Break(char* q, size_t depth, bool comma) {
    const size_t from = comma ? 0 : 1;
    const size_t n = 2 - from + 2 * depth;
    q = CopyRun(q, kBreak.data() + from, n, kBreak.size() - from);
    line_start_ = out_.PosOf(q) - 2 * depth;
    return q;
  }

  // Where the value of the member whose name begins at i begins (or its object ends), as
  // NextChild finds it; past the text when the name is not followed by a delimiter that came.
  size_t ValueAfterKey(size_t i) {
    size_t j = ScalarEnd(i);
    if (j >= s_.size()) return s_.size();
    j = SkipSpace(s_, j);
    if (j < s_.size() && s_[j] == ':') ++j;
    return Skip(j, [](char ch) { return IsValueStart(ch) || ch == '}'; });
  }

  std::string_view s_;
  Output out_;
  const IndentOptions* options_;  // nullptr for the standard layout
  size_t width_;
  std::string indents_;  // options_->indent repeated for the deepest line so far
  size_t line_start_ = 0;
  std::vector<Frame> stack_;
  bool more_coming_ = false;
  Step step_ = Step::kStart;
  size_t i_ = 0;
  bool counts_break_ = false;
  LayoutClassifier classify_;
  LayoutMarker marker_;
  size_t mark_from_ = 0;  // MarkRun waits until the layout has come this far
  size_t mark_pause_ = kMarkPause;
  std::array<LayoutBlock, kWindow> window_;
  size_t window_start_ = 0;
  size_t window_blocks_ = 0;
};

}  // namespace

struct IndentStream::State {
  State(const IndentSink& sink) : indenter(std::string_view(), sink) {}
  std::string text;
  Indenter indenter;
};

IndentStream::IndentStream(IndentSink sink) : sink_(std::move(sink)), state_(std::make_unique<State>(sink_)) {}

IndentStream::~IndentStream() = default;

void IndentStream::Feed(std::string_view bytes) {
  std::string& text = state_->text;
  ReserveMore(&text, bytes.size());
  text.append(bytes);
  state_->indenter.Advance(text, true);
  // What the layout is done with goes, once it is most of what is held.
  const size_t behind = state_->indenter.Behind();
  if (behind >= kChunk && behind >= text.size() / 2) {
    text.erase(0, behind);
    state_->indenter.Rebase(behind);
  }
}

void IndentStream::Finish() { state_->indenter.Advance(state_->text, false); }

namespace indent_internal {
size_t g_split_from = size_t{8} << 20;
size_t g_segment = size_t{4} << 20;
}  // namespace indent_internal

namespace {

// Where a second layout may take over from the first in a large text: just past a '}' or ']'
// that a comma follows, at `from` or after, with the containers open there (true for an
// object, from the outermost in). Read from the start by the quotes and brackets of each block,
// whole blocks only; false when none stands within a few megabytes, or where the text is not
// JSON on the way (a backslash outside strings, a bracket closing nothing).
bool FindSplit(std::string_view s, size_t from, size_t* at, std::vector<bool>* objects) {
  const size_t blocks = s.size() / 64;
  const size_t until = std::min(blocks * 64, from + (size_t{8} << 20));
  const char* const b = s.data();
  std::vector<bool>& open = *objects;  // the containers open, the innermost last
  open.clear();
  scan_internal::ClassifyState state;
  auto masks = std::make_unique<scan_internal::WindowMasks>();
  for (size_t first = 0; first < blocks && 64 * first < until; first += scan_internal::kWindow) {
    const size_t n = std::min(scan_internal::kWindow, blocks - first);
    scan_internal::g_cursor->classify(b + 64 * first, n, &state, masks.get(), 0);
    for (size_t k = 0; k < n; ++k) {
      if (masks->stray[k] != 0) return false;
      const size_t base = 64 * (first + k);
      for (uint64_t bits = masks->opens[k] | masks->closes[k]; bits != 0; bits &= bits - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctzll(bits));
        const size_t i = base + bit;
        if (((masks->opens[k] >> bit) & 1) != 0) {
          open.push_back(b[i] == '{');
          continue;
        }
        if (open.empty()) return false;  // a bracket closing nothing
        open.pop_back();
        if (i < from || open.empty()) continue;
        if (i >= until) return false;
        const size_t next = SkipSpace(s, i + 1);
        if (next < s.size() && s[next] == ',') {
          *at = i + 1;
          return true;
        }
      }
    }
  }
  return false;
}

// The bytes the element after the place `at` (just past a value, a comma following) begins
// with, up to its first member name's ':', when it is an object (see ElementShape): the later
// places where layouts change hands are found by them. Empty when there are none such.
std::string_view ShapeAfter(std::string_view s, size_t at) {
  size_t k = SkipSpace(s, at);
  if (k >= s.size() || s[k] != ',') return {};
  k = SkipSpace(s, k + 1);
  if (k >= s.size() || s[k] != '{') return {};
  return ElementShape(s, k);
}

// The layout of a large text on two threads, handed to the sink in order as IndentTo hands it.
// The text is cut into parts of about g_segment bytes at places just past an element of the
// same shape; this thread lays out every other part straight into the sink, the second the
// parts between into buffers of their own. A part is taken up with the containers open at its
// start as they are at the first such place, and the layout before it must arrive there exactly
// so (Indenter::StandsAt); where it does not, the layout that knows where it stands goes on to
// the end alone and the other's part is dropped. So the layout never depends on the cut.
class Pipeline {
 public:
  Pipeline(std::string_view json, const IndentSink& sink, size_t first, std::vector<bool> objects,
           std::string_view shape)
      : json_(json), sink_(sink), first_(first), objects_(std::move(objects)), shape_(shape) {
    thread_ = std::thread([this] { Serve(); });
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void Run() {
    const size_t size = json_.size();
    size_t begin = 0, end = first_;  // this thread's part
    // Each thread's layout stands in memory of its own: laid out side by side in this object,
    // the two would write to the same cache lines all the time.
    std::optional<Indenter> mine;
    size_t their_part = indent_internal::g_segment;
    size_t their_kept = 0;  // the length of that part's layout
    for (size_t round = 0;; ++round) {
      size_t next = size;  // the end of the second thread's part, which begins at `end`
      if (end < size) {
        next = Place(end, their_part);
        Start(end, next, round % 2);
      }
      // This thread's time counts what it hands on of the other's part as well.
      const auto started = std::chrono::steady_clock::now();
      if (round > 0) Emit((round + 1) % 2, their_kept);  // the second thread's last part
      mine.emplace(json_, sink_);
      if (round > 0) mine->TakeUp(begin, objects_);
      if (end >= size) return mine->Advance(json_, false);
      mine->Advance(json_.substr(0, end), true);
      const bool stands = mine->StandsAt(end, objects_);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
      const Done done = Wait();
      if (!stands || !done.laid_out) return mine->Advance(json_, false);  // the other part is dropped
      mine->Flush();
      if (next >= size) return Emit(round % 2, done.kept);
      if (!done.stands) {
        // The second thread's layout goes on to the end itself, straight into the sink.
        Emit(round % 2, done.kept);
        theirs_->Direct();
        return theirs_->Advance(json_, false);
      }
      // Its part is handed on once it has begun the next one.
      their_kept = done.kept;
      their_part = TheirPart(took.count(), end - begin, done.seconds, next - end);
      begin = next;
      end = Place(next, indent_internal::g_segment);
    }
  }

 private:
  struct Done {
    bool laid_out = false;  // without failing
    bool stands = false;    // where the next part was taken up, or at the end of the text
    size_t kept = 0;        // of layout in its buffer
    double seconds = 0;     // taken for it
  };

  // The end of the part that begins at `begin`: the next place after g_segment bytes, or the
  // end of the text.
  size_t Place(size_t begin, size_t part) const {
    const size_t at = PlaceBefore(json_, begin + part, begin + part, shape_);
    return at == std::string_view::npos ? json_.size() : at;
  }

  // The size of the second thread's next part: as long as it lays out in the time this thread
  // takes for a whole part, by their speeds in the last round (the threads need not run alike
  // fast: on a shared machine they seldom do), within a quarter and twice a part.
  static constexpr double kLeast = 0.25, kMost = 2.0;
  static size_t TheirPart(double mine_seconds, size_t mine_bytes, double their_seconds, size_t their_bytes) {
    const size_t part = indent_internal::g_segment;
    if (mine_seconds <= 0 || their_seconds <= 0 || mine_bytes == 0 || their_bytes == 0) return part;
    const double ratio =
        (static_cast<double>(their_bytes) / their_seconds) / (static_cast<double>(mine_bytes) / mine_seconds);
    return static_cast<size_t>(static_cast<double>(part) * std::clamp(ratio, kLeast, kMost));
  }

  void Start(size_t begin, size_t end, size_t buffer) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_begin_ = begin;
      job_end_ = end;
      buffer_ = buffer;
      job_ = true;
    }
    wake_.notify_all();
  }

  Done Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return finished_; });
    finished_ = false;
    return done_;
  }

  // Hands on the n bytes the second thread laid out into buffer b, in pieces of about kChunk.
  void Emit(size_t b, size_t n) {
    const std::string_view text = std::string_view(buffers_[b]).substr(0, n);
    for (size_t at = 0; at < text.size(); at += kChunk) sink_(text.substr(at, kChunk));
  }

  // The second thread: lays out each part it is given into its buffer.
  void Serve() {
    // Room for the layout of the largest part, made once: a buffer that moved in the middle of a
    // part would stall the thread on the copy. The layout is written straight into it.
    for (std::string& b : buffers_) Reserve(&b, static_cast<size_t>(3 * kMost * static_cast<double>(indent_internal::g_segment)) + kChunk);
    for (;;) {
      size_t begin, end;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return job_ || quit_; });
        if (quit_) return;
        job_ = false;
        begin = job_begin_;
        end = job_end_;
      }
      Done done;
      const auto started = std::chrono::steady_clock::now();
      try {
        theirs_ = std::make_unique<Indenter>(json_, sink_, nullptr, &buffers_[buffer_]);
        theirs_->TakeUp(begin, objects_);
        if (end >= json_.size()) {
          theirs_->Advance(json_, false);
          done.stands = true;
        } else {
          theirs_->Advance(json_.substr(0, end), true);
          done.stands = theirs_->StandsAt(end, objects_);
        }
        done.kept = theirs_->Kept();
        done.laid_out = true;
        done.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      } catch (...) {
        // Dropped: the first thread lays out this part again.
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = done;
        finished_ = true;
      }
      wake_.notify_all();
    }
  }

  const std::string_view json_;
  const IndentSink& sink_;
  const size_t first_;
  const std::vector<bool> objects_;
  const std::string_view shape_;
  std::unique_ptr<Indenter> theirs_;  // made by the second thread
  std::string buffers_[2];  // the second thread's layouts, from their start
  size_t buffer_ = 0;       // the one it writes into
  std::mutex mutex_;
  std::condition_variable wake_;
  bool job_ = false, finished_ = false, quit_ = false;
  size_t job_begin_ = 0, job_end_ = 0;
  Done done_;
  std::thread thread_;
};

// Lays out a text of g_split_from bytes or more on two threads (Pipeline) where its first
// place to hand the layout over at is found and a thread is to be had; false, having written
// nothing, where not.
bool LaidOutOnTwo(std::string_view json, const IndentSink& sink) {
  if (json.size() < indent_internal::g_split_from || std::thread::hardware_concurrency() < 2) return false;
  size_t first = 0;
  std::vector<bool> objects;
  if (!FindSplit(json, indent_internal::g_segment, &first, &objects)) return false;
  const std::string_view shape = ShapeAfter(json, first);
  if (shape.empty()) return false;
  std::optional<Pipeline> pipeline;
  try {
    pipeline.emplace(json, sink, first, std::move(objects), shape);
  } catch (const std::system_error&) {
    return false;
  }
  pipeline->Run();
  return true;
}

}  // namespace

void IndentTo(std::string_view json, const IndentSink& sink) {
  if (!LaidOutOnTwo(json, sink)) Indenter(json, sink).Run();
}

std::string Indent(std::string_view json, const IndentOptions& options) {
  if (options.indent == "  " && options.prefix.empty() && options.width == kWidth) return Indent(json);
  std::string out;
  Indenter(json, [&out](std::string_view piece) { out.append(piece); }, &options).Run();
  return out;
}

std::string indent_internal::GeneralLayout(std::string_view json) {
  const IndentOptions defaults;
  std::string out;
  Indenter(json, [&out](std::string_view piece) { out.append(piece); }, &defaults).Run();
  return out;
}

std::string Indent(std::string_view json) {
  std::string out;
  IndentTo(json, [&out, &json](std::string_view piece) {
    if (out.empty()) Reserve(&out, piece.size() < kChunk ? piece.size() : 2 * json.size() + 64);
    out.append(piece);
  });
  return out;
}

}  // namespace json
