#pragma once

// Reading a record from one row of an SQLite query, each field from the column named by its
// key (or its .column()). Fields may be std::string, std::int64_t, std::int32_t, double, or
// std::optional of std::string, std::int64_t and double. A NULL gives an absent optional and
// the zero of any other kind.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/result.h"
#include "json/record.h"

namespace vl::json {

// The name of an SQLite storage class (SQLITE_INTEGER -> "INTEGER"; anything else "NULL").
std::string_view sql_type_name(int type);

enum class ColumnKind { Text, Int64, Int32, Real };

struct Cell {
  bool null = true;
  std::string text;
  std::int64_t integer = 0;
  double real = 0;
};

// Reads the column `name` of the current row as `kind`; `hint` is the index to try first.
// Errors: "no column found for name: {}" and "error occurred while decoding column {}: {}".
Status<> read_column(sqlite3_stmt* stmt, std::string_view name, int hint, ColumnKind kind,
                     Cell& out);

namespace detail {

template <typename T>
constexpr ColumnKind column_kind() {
  if constexpr (std::is_same_v<T, std::string>)
    return ColumnKind::Text;
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return ColumnKind::Int64;
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return ColumnKind::Int32;
  else if constexpr (std::is_same_v<T, double>)
    return ColumnKind::Real;
  else
    static_assert(always_false<T>, "rows hold only text, i64, i32 and f64 fields");
}

template <typename R, std::size_t I>
Status<> read_row_field(sqlite3_stmt* stmt, R& out) {
  constexpr auto& f = std::get<I>(decl<R>.fields);
  using M = typename std::remove_cvref_t<decltype(f)>::member_type;
  constexpr bool optional = is_optional<M>::value;
  using B = typename unwrap_optional<M>::type;
  static_assert(!optional || !std::is_same_v<B, std::int32_t>,
                "an optional row field is text, i64 or f64");
  Cell cell;
  auto status = read_column(stmt, f.column_key(), static_cast<int>(I), column_kind<B>(), cell);
  if (!status) return status;
  M& m = out.*(f.member);
  if (cell.null) {
    m = M{};
  } else if constexpr (std::is_same_v<B, std::string>) {
    m = std::move(cell.text);
  } else if constexpr (std::is_same_v<B, double>) {
    m = cell.real;
  } else {
    m = static_cast<B>(cell.integer);
  }
  return ok_unit;
}

template <typename R, std::size_t... I>
Status<> read_row_fields(sqlite3_stmt* stmt, R& out, std::index_sequence<I...>) {
  Status<> status = ok_unit;
  ((status = read_row_field<R, I>(stmt, out), status.ok()) && ...);
  return status;
}

}  // namespace detail

// The current row of `stmt` (after sqlite3_step gave SQLITE_ROW) as a record.
template <typename R>
Result<R> read_row(sqlite3_stmt* stmt) {
  VL_JSON_CHECK_DECLARATION(R);
  R out{};
  auto status = detail::read_row_fields(
      stmt, out, std::make_index_sequence<decltype(detail::decl<R>)::size>{});
  if (!status) return Err{std::move(status).take_error()};
  return out;
}

}  // namespace vl::json
