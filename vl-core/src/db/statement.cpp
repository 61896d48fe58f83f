#include "db/statement.h"

#include <fmt/format.h>

#include <utility>

#include "json/row.h"

namespace vl::db {

Result<Statement, SqlError> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return Err{SqlError{rc, sqlite3_errmsg(db)}};
  }
  if (!stmt) return Err{SqlError{SQLITE_MISUSE, "empty statement"}};
  return Statement(stmt, false);
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      borrowed_(other.borrowed_),
      bind_error_(std::move(other.bind_error_)),
      names_(std::move(other.names_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    borrowed_ = other.borrowed_;
    bind_error_ = std::move(other.bind_error_);
    names_ = std::move(other.names_);
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
  if (!stmt_) return;
  if (borrowed_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

void Statement::note_bind(int rc) {
  if (rc != SQLITE_OK && bind_error_.code == SQLITE_OK) bind_error_ = last_error();
}

Statement& Statement::bind(int pos, std::int64_t v) {
  note_bind(sqlite3_bind_int64(stmt_, pos, v));
  return *this;
}

Statement& Statement::bind(int pos, double v) {
  note_bind(sqlite3_bind_double(stmt_, pos, v));
  return *this;
}

Statement& Statement::bind(int pos, std::string_view v) {
  note_bind(sqlite3_bind_text64(stmt_, pos, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int pos, std::nullopt_t) {
  note_bind(sqlite3_bind_null(stmt_, pos));
  return *this;
}

SqlError Statement::last_error() const {
  sqlite3* db = sqlite3_db_handle(stmt_);
  return SqlError{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

Result<bool, SqlError> Statement::step() {
  if (bind_error_.code != SQLITE_OK) return Err{bind_error_};
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  SqlError e = last_error();
  sqlite3_reset(stmt_);
  return Err{std::move(e)};
}

Status<SqlError> Statement::run() {
  for (;;) {
    auto r = step();
    if (!r) return Err{std::move(r).take_error()};
    if (!*r) return ok_unit;
  }
}

void Statement::reset() { sqlite3_reset(stmt_); }

std::optional<int> Statement::column_index(std::string_view name) const {
  if (names_.empty()) {
    int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) names_.emplace(sqlite3_column_name(stmt_, i), i);
  }
  auto it = names_.find(std::string(name));
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

Result<int, SqlError> Statement::typed_column(std::string_view name, int type,
                                              bool allow_null) const {
  auto index = column_index(name);
  if (!index)
    return Err{SqlError{SQLITE_MISMATCH, fmt::format("no column found for name: {}", name)}};
  int actual = sqlite3_column_type(stmt_, *index);
  if (actual == SQLITE_NULL && allow_null) return *index;
  // A whole number is a fine REAL; nothing else converts.
  if (actual == type || (type == SQLITE_FLOAT && actual == SQLITE_INTEGER)) return *index;
  return Err{SqlError{SQLITE_MISMATCH,
                      fmt::format("error occurred while decoding column \"{}\": {} where {} "
                                  "was expected",
                                  name, json::sql_type_name(actual), json::sql_type_name(type))}};
}

Result<std::int64_t, SqlError> Statement::get_int64(std::string_view name) const {
  auto i = typed_column(name, SQLITE_INTEGER, false);
  if (!i) return Err{std::move(i).take_error()};
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, *i));
}

Result<double, SqlError> Statement::get_double(std::string_view name) const {
  auto i = typed_column(name, SQLITE_FLOAT, false);
  if (!i) return Err{std::move(i).take_error()};
  return sqlite3_column_double(stmt_, *i);
}

Result<std::string, SqlError> Statement::get_text(std::string_view name) const {
  auto i = typed_column(name, SQLITE_TEXT, false);
  if (!i) return Err{std::move(i).take_error()};
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, *i));
  return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, *i)));
}

Result<std::optional<std::int64_t>, SqlError> Statement::get_optional_int64(
    std::string_view name) const {
  auto i = typed_column(name, SQLITE_INTEGER, true);
  if (!i) return Err{std::move(i).take_error()};
  if (sqlite3_column_type(stmt_, *i) == SQLITE_NULL) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{sqlite3_column_int64(stmt_, *i)};
}

Result<std::optional<double>, SqlError> Statement::get_optional_double(
    std::string_view name) const {
  auto i = typed_column(name, SQLITE_FLOAT, true);
  if (!i) return Err{std::move(i).take_error()};
  if (sqlite3_column_type(stmt_, *i) == SQLITE_NULL) return std::optional<double>{};
  return std::optional<double>{sqlite3_column_double(stmt_, *i)};
}

Result<std::optional<std::string>, SqlError> Statement::get_optional_text(
    std::string_view name) const {
  auto i = typed_column(name, SQLITE_TEXT, true);
  if (!i) return Err{std::move(i).take_error()};
  if (sqlite3_column_type(stmt_, *i) == SQLITE_NULL) return std::optional<std::string>{};
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, *i));
  return std::optional<std::string>{
      std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, *i)))};
}

}  // namespace vl::db
