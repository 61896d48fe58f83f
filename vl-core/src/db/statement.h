#pragma once

#include <sqlite3.h>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "db/error.h"

namespace vl::db {

// One prepared statement. Values reach SQL only as bound parameters; columns are read by
// name with their types checked: a missing column, a NULL where a value is needed or a value
// of another storage class is an error (code SQLITE_MISMATCH), never a silent default.
class Statement {
 public:
  static Result<Statement, SqlError> prepare(sqlite3* db, std::string_view sql);
  // Lends a statement kept by its connection: when this object ends, the statement is reset
  // and its bindings cleared instead of being finalised.
  static Statement borrow(sqlite3_stmt* stmt) { return Statement(stmt, true); }

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // For readers that work on the C API directly (the record row readers).
  sqlite3_stmt* raw() const { return stmt_; }

  // Binds by 1-based position. A failed bind is kept and reported by the next step().
  Statement& bind(int pos, std::int64_t v);
  Statement& bind(int pos, double v);
  Statement& bind(int pos, std::string_view v);
  Statement& bind(int pos, const std::string& v) { return bind(pos, std::string_view(v)); }
  Statement& bind(int pos, const char* v) { return bind(pos, std::string_view(v)); }
  Statement& bind(int pos, bool v) { return bind(pos, std::int64_t{v ? 1 : 0}); }
  Statement& bind(int pos, std::nullopt_t);
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t>) Statement& bind(int pos, T v) {
    return bind(pos, static_cast<std::int64_t>(v));
  }
  template <typename T>
  Statement& bind(int pos, const std::optional<T>& v) {
    return v ? bind(pos, *v) : bind(pos, std::nullopt);
  }

  // Binds positions 1..N in order.
  template <typename... Args>
  Statement& bind_all(const Args&... args) {
    int pos = 0;
    (bind(++pos, args), ...);
    return *this;
  }

  // One step: true when a row is ready, false when the statement is done.
  Result<bool, SqlError> step();
  // Steps until done, ignoring any rows.
  Status<SqlError> run();
  // Makes the statement ready to run again; bindings stay.
  void reset();

  // The current row's columns, by name.
  std::optional<int> column_index(std::string_view name) const;
  Result<std::int64_t, SqlError> get_int64(std::string_view name) const;
  Result<double, SqlError> get_double(std::string_view name) const;
  Result<std::string, SqlError> get_text(std::string_view name) const;
  Result<std::optional<std::int64_t>, SqlError> get_optional_int64(std::string_view name) const;
  Result<std::optional<double>, SqlError> get_optional_double(std::string_view name) const;
  Result<std::optional<std::string>, SqlError> get_optional_text(std::string_view name) const;

 private:
  Statement(sqlite3_stmt* stmt, bool borrowed) : stmt_(stmt), borrowed_(borrowed) {}
  void release();
  void note_bind(int rc);
  Result<int, SqlError> typed_column(std::string_view name, int type, bool allow_null) const;
  SqlError last_error() const;

  sqlite3_stmt* stmt_ = nullptr;
  bool borrowed_ = false;
  SqlError bind_error_;
  mutable std::unordered_map<std::string, int> names_;  // filled on first lookup
};

}  // namespace vl::db
