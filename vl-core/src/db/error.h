#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

namespace vl::db {

// An error reported by SQLite (or by reading a row): the result code and its message.
struct SqlError {
  int code = 0;
  std::string message;
};

// The one error type of the database module.
class DbError {
 public:
  enum class Kind { Driver, AlreadyInitialised, Config, Io, Json };

  static DbError driver(SqlError error);
  static DbError already_initialised();
  static DbError config(std::string text);
  static DbError io(std::string text);
  static DbError json(std::string text);

  Kind kind() const { return kind_; }
  // The wrapped SQLite error of a Driver error, else nullptr.
  const SqlError* sql() const { return kind_ == Kind::Driver ? &sql_ : nullptr; }
  // The text shown to users: "Driver error: ...", "Database already initialised", ...
  std::string display() const;
  // The variant name with its payload in parentheses.
  std::string debug() const;
  // The text of the wrapped error of Driver, Io and Json; nothing for the others.
  std::optional<std::string> cause() const;

 private:
  DbError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  SqlError sql_;
};

// What callers get from db_pool() before init_db has succeeded. It is not a DbError: the
// database was never there, nothing failed in it.
struct NoPool {
  static constexpr std::string_view kMessage =
      "DB pool not initialised \u2014 call db::init_db() at startup";
  std::string_view message() const { return kMessage; }
};

}  // namespace vl::db

template <>
struct fmt::formatter<vl::db::SqlError> : fmt::formatter<std::string_view> {
  auto format(const vl::db::SqlError& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message, ctx);
  }
};

template <>
struct fmt::formatter<vl::db::DbError> : fmt::formatter<std::string_view> {
  auto format(const vl::db::DbError& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.display(), ctx);
  }
};

template <>
struct fmt::formatter<vl::db::NoPool> : fmt::formatter<std::string_view> {
  auto format(const vl::db::NoPool& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
