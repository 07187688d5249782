/*
 * Gives JSON values found in a text, or built by a path, one interface for reading and walking
 * them. A plain value is a view into its source, while a built one shares ownership of its text,
 * and elements handed out by ForEach share that owner too. A deferred array keeps only its pieces
 * until Raw() is called, so code here that may meet one goes through Raw() rather than raw_.
 */
#include "json/result.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "json/path.h"
#include "json/scan.h"

namespace json {

Kind KindOf(char c) {
  switch (c) {
    case '{': return Kind::kObject;
    case '[': return Kind::kArray;
    case '"': return Kind::kString;
    case 't': return Kind::kTrue;
    case 'f': return Kind::kFalse;
    case 'n': return Kind::kNull;
    default: return Kind::kNumber;
  }
}

Result Result::Owned(std::string raw) {
  auto owner = std::make_shared<const std::string>(std::move(raw));
  // Viewed in the shared string, not in raw, whose bytes may move; moving the pointer afterwards
  // leaves the string in place.
  std::string_view view = *owner;
  return View(view, std::move(owner));
}

// The text of a deferred array, put together once (owner_ points at it from the start).
struct Result::DeferredArray {
  std::shared_ptr<const ArrayPieces> pieces;
  std::shared_ptr<std::string> text = std::make_shared<std::string>();
  // Copies of a Result share this struct, so the flag makes one of them join the text while others
  // wait.
  std::once_flag joined;
};

Result Result::Deferred(std::shared_ptr<const ArrayPieces> pieces) {
  Result r;
  r.deferred_ = std::make_shared<DeferredArray>();
  r.deferred_->pieces = std::move(pieces);
  // Elements taken from the array later hold this same string and so keep the joined text alive.
  r.owner_ = r.deferred_->text;
  r.exists_ = true;
  return r;
}

void ArrayPieces::CopyOut(char* buffer, size_t capacity, const std::function<bool(std::string_view)>& fn) const {
  char* at = buffer;
  char* const end = buffer + capacity;
  // Each run copied on, the buffer handed on each time it is full and more is to come.
  const bool whole = ForEachRun(
      [&](std::string_view run) {
        // A buffer that is exactly full waits until more bytes come. With capacity 4, the runs of
        // [1,22] give the chunks "[1,2" and "2]". When capacity equals the whole size, as in
        // CopyTo, this loop never runs.
        while (run.size() > static_cast<size_t>(end - at)) {
          const size_t k = static_cast<size_t>(end - at);
          std::memcpy(at, run.data(), k);
          run.remove_prefix(k);
          at = buffer;
          if (!fn(std::string_view(buffer, capacity))) return false;
        }
        std::memcpy(at, run.data(), run.size());
        at += run.size();
        return true;
      },
      true);
  if (whole) fn(std::string_view(buffer, static_cast<size_t>(at - buffer)));
}

std::string ArrayPieces::Text() const {
  std::string text;
  Reserve(&text, size());
  text.resize(size());
  CopyTo(text.data());
  return text;
}

const ArrayPieces* Result::Pieces() const { return deferred_ ? deferred_->pieces.get() : nullptr; }

std::string_view Result::DeferredText() const {
  // If joining throws, the flag stays unset and the next call tries again.
  std::call_once(deferred_->joined, [this] {
    *deferred_->text = deferred_->pieces->Text();
  });
  return *deferred_->text;
}

Result Result::Built(std::string raw, std::vector<Result> parts) {
  Result r = Owned(std::move(raw));
  r.parts_ = std::make_shared<const std::vector<Result>>(std::move(parts));
  return r;
}

std::string Result::String() const {
  if (!exists_) return "";
  switch (kind()) {
    case Kind::kNull: return "";
    case Kind::kTrue: return "true";
    case Kind::kFalse: return "false";
    case Kind::kString: return Unescape(Raw());
    case Kind::kObject:
    case Kind::kArray: return std::string(Raw());
    case Kind::kNumber: {
      if (IsIntegerLiteral(raw_)) return std::string(raw_);
      std::optional<double> d = ReadDouble(raw_);
      // 1e999 reads as infinity, which has no decimal form, so the literal is returned.
      if (!d || !std::isfinite(*d)) return std::string(raw_);
      return FormatPlain(*d);
    }
  }
  return "";
}

int64_t Result::Int() const {
  if (!exists_) return 0;
  switch (kind()) {
    case Kind::kTrue: return 1;
    case Kind::kNumber: return ReadInt(raw_);
    case Kind::kString: return ReadInt(Unescape(raw_));
    default: return 0;
  }
}

void Result::ForEach(const std::function<bool(std::string_view name, const Result& value)>& fn) const {
  if (!exists_) return;
  std::string_view s = Raw();
  if (kind() == Kind::kArray) {
    WalkArray(s, 0, [&](size_t start, size_t end) { return fn({}, View(s.substr(start, end - start), owner_)); });
  } else if (kind() == Kind::kObject) {
    WalkObject(s, 0, [&](std::string_view key, size_t start, size_t end) {
      Result value = View(s.substr(start, end - start), owner_);
      if (key.find('\\') == std::string_view::npos) {
        return fn(key.substr(1, key.size() >= 2 ? key.size() - 2 : 0), value);
      }
      // The decoded name is a temporary that lasts only for this call; fn must copy it to keep it.
      return fn(Unescape(key), value);
    });
  }
}

Result Result::Get(std::string_view path) const {
  if (!exists_) return Result();
  return GetIn(*this, path);
}

Result Parse(std::string_view json) {
  size_t start = 0;
  size_t end = FirstValueEnd(json, &start);
  if (end == std::string_view::npos) return Result();
  return Result::View(json.substr(start, end - start));
}

}  // namespace json
