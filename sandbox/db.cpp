/*
 * Wraps one SQLite connection so that callers give SQL with bound arguments and get rows of text
 * back. Open configures the connection before handing it out, and the destructor closes it. Rows,
 * Run and Scalar share Query, which prepares, binds and steps one statement, while Exec gives
 * argument-free SQL straight to SQLite. A statement that fails to prepare or step throws DbError,
 * which Open turns into nullptr and a message.
 */
#include "db.h"

#include <sqlite3.h>

namespace sandbox {

std::unique_ptr<Db> Db::Open(const std::string& path, std::string* error) {
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &handle,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    *error = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    // A failed open can still leave a handle to close; its message is copied first, because
    // closing frees it.
    sqlite3_close(handle);
    return nullptr;
  }
  std::unique_ptr<Db> db(new Db(handle));
  try {
    // Foreign keys and the busy timeout (5000 ms) are per-connection settings in SQLite, so each
    // open must set them again.
    db->Exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA busy_timeout = 5000;");
  } catch (const DbError& e) {
    *error = e.what();
    return nullptr;
  }
  return db;
}

Db::~Db() { sqlite3_close(handle_); }

void Db::Exec(std::string_view sql) {
  char* message = nullptr;
  std::string text(sql);
  if (sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string what = message ? message : "SQLite error";
    sqlite3_free(message);
    throw DbError(what);
  }
}

std::vector<Row> Db::Query(std::string_view sql, std::initializer_list<Arg> args, int* changes) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    throw DbError(sqlite3_errmsg(handle_));
  }
  // Finalizes on every exit, throws included; sqlite3_close refuses a connection with unfinalized
  // statements.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
  int index = 1;
  for (const Arg& arg : args) {
    const auto& v = arg.value();
    if (const auto* n = std::get_if<int64_t>(&v)) {
      sqlite3_bind_int64(stmt, index, *n);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
      sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(stmt, index);
    }
    ++index;
  }
  std::vector<Row> rows;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw DbError(sqlite3_errmsg(handle_));
    Row row;
    int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
      // The blob call converts integers to text, so the size must be read after it.
      const void* data = sqlite3_column_blob(stmt, c);
      int size = sqlite3_column_bytes(stmt, c);
      row.emplace_back(data ? std::string(static_cast<const char*>(data), size) : std::string());
    }
    rows.push_back(std::move(row));
  }
  if (changes) *changes = sqlite3_changes(handle_);
  return rows;
}

std::vector<Row> Db::Rows(std::string_view sql, std::initializer_list<Arg> args) {
  return Query(sql, args, nullptr);
}

int Db::Run(std::string_view sql, std::initializer_list<Arg> args) {
  int changes = 0;
  Query(sql, args, &changes);
  return changes;
}

std::string Db::Scalar(std::string_view sql, std::initializer_list<Arg> args) {
  auto rows = Query(sql, args, nullptr);
  if (rows.empty() || rows[0].empty()) return "";
  return rows[0][0];
}

int64_t Db::LastInsertId() const { return sqlite3_last_insert_rowid(handle_); }

}  // namespace sandbox
