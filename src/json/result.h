// A value found in JSON text, viewed in place or built by a path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace json {

enum class Kind { kNull, kFalse, kTrue, kNumber, kString, kObject, kArray };

// Kind of the value whose JSON text begins with c; unknown bytes count as numbers.
Kind KindOf(char c);

// The JSON text of an array that a path built, handed on as the pieces it is made of (brackets
// and commas, values where they stand in the source text, values the path built) instead of
// being put together in memory.
class ArrayPieces {
 public:
  virtual ~ArrayPieces() = default;
  // The size of the whole text.
  virtual size_t size() const = 0;
  // Calls fn with each run of the text in order, where it stands (a bracket, a comma, a value
  // in the source text or one the path built), until fn returns false; returns whether every
  // run was taken. `copying` tells that fn reads what each run holds: the runs further on are
  // then asked for from memory early.
  virtual bool ForEachRun(const std::function<bool(std::string_view run)>& fn, bool copying) const = 0;
  // Copies the text in order into buffer, which holds `capacity` bytes (at least one): fn is
  // called with each chunk as the buffer fills up and with the last one, until it returns false.
  void CopyOut(char* buffer, size_t capacity, const std::function<bool(std::string_view chunk)>& fn) const;
  // The whole text into dest, which holds size() bytes.
  void CopyTo(char* dest) const {
    CopyOut(dest, size(), [](std::string_view) { return true; });
  }
  // The whole text put together (a large one in memory advised for huge pages).
  std::string Text() const;
};

// One value found by a path, or nothing. Holds a view into the source text, or owns the text
// of an array or object that a path built (mapping, all-matches query, modifier, multipath).
class Result {
 public:
  Result() = default;
  // A value whose JSON text is exactly raw, which must outlive the result unless owner holds it.
  static Result View(std::string_view raw, std::shared_ptr<const std::string> owner = nullptr) {
    Result r;
    r.raw_ = raw;
    r.owner_ = std::move(owner);
    r.exists_ = true;
    return r;
  }
  static Result Owned(std::string raw);
  // An array that a mapping or an all-matches query built from the values `parts`.
  static Result Built(std::string raw, std::vector<Result> parts);
  // An array whose text is put together from its pieces only when Raw() is first asked for;
  // the source text the pieces view must outlive it.
  static Result Deferred(std::shared_ptr<const ArrayPieces> pieces);

  bool Exists() const { return exists_; }
  // Meaningful only when Exists().
  Kind kind() const { return deferred_ ? Kind::kArray : KindOf(raw_.empty() ? 'n' : raw_[0]); }
  bool IsContainer() const { return exists_ && (kind() == Kind::kObject || kind() == Kind::kArray); }
  // The value's JSON text as in the source; built values as the path that built them wrote them.
  std::string_view Raw() const { return deferred_ ? DeferredText() : raw_; }
  // The pieces of an array whose text has not been put together, or nullptr: such an array can
  // be written out without the copy that Raw() makes.
  const ArrayPieces* Pieces() const;
  // Strings unescaped, integer literals as written, other numbers in plain decimal, true and
  // false, objects and arrays as their JSON text, and "" for null or a missing value.
  std::string String() const;
  // A number's integer part, the integer held in a string, 1 for true, otherwise 0.
  int64_t Int() const;
  // Calls fn for each element of an array (name empty) or each member of an object (decoded
  // name), in order, until fn returns false.
  void ForEach(const std::function<bool(std::string_view name, const Result& value)>& fn) const;
  // The path applied to this value itself.
  Result Get(std::string_view path) const;

  const std::shared_ptr<const std::string>& owner() const { return owner_; }
  // The values a built array was made of, as they were found; nullptr for other values.
  const std::vector<Result>* parts() const { return parts_.get(); }

 private:
  struct DeferredArray;
  std::string_view DeferredText() const;

  std::string_view raw_;
  std::shared_ptr<const std::string> owner_;
  std::shared_ptr<DeferredArray> deferred_;
  std::shared_ptr<const std::vector<Result>> parts_;
  bool exists_ = false;
};

// The first JSON value in the text, after leading white space.
Result Parse(std::string_view json);

}  // namespace json
