// A thin layer over one SQLite connection: statements with bound arguments, rows as text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace sandbox {

// A failed statement; thrown inside the service and turned into an error answer there.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One bound argument: NULL, an integer, or text (also used for blobs).
class Arg {
 public:
  Arg(std::nullptr_t) {}
  Arg(int v) : value_(static_cast<int64_t>(v)) {}
  Arg(long v) : value_(static_cast<int64_t>(v)) {}
  Arg(long long v) : value_(static_cast<int64_t>(v)) {}
  Arg(const char* v) : value_(std::string(v)) {}
  Arg(std::string_view v) : value_(std::string(v)) {}
  Arg(const std::string& v) : value_(v) {}
  const std::variant<std::monostate, int64_t, std::string>& value() const { return value_; }

 private:
  std::variant<std::monostate, int64_t, std::string> value_;
};

// A result row: every column as its bytes (integers as decimal text, NULL as "").
using Row = std::vector<std::string>;

class Db {
 public:
  // Opens or creates the database file; nullptr and the reason when it cannot.
  static std::unique_ptr<Db> Open(const std::string& path, std::string* error);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Runs one or more statements without arguments.
  void Exec(std::string_view sql);
  // Runs one statement and returns every row it yields.
  std::vector<Row> Rows(std::string_view sql, std::initializer_list<Arg> args = {});
  // Runs one statement that yields no rows; returns the number of rows it changed.
  int Run(std::string_view sql, std::initializer_list<Arg> args = {});
  // The first column of the first row, or "" when there is none.
  std::string Scalar(std::string_view sql, std::initializer_list<Arg> args = {});
  int64_t LastInsertId() const;

 private:
  explicit Db(sqlite3* handle) : handle_(handle) {}
  std::vector<Row> Query(std::string_view sql, std::initializer_list<Arg> args, int* changes);
  sqlite3* handle_;
};

}  // namespace sandbox
