#include "json/row.h"

#include <fmt/format.h>

#include <cstring>
#include <limits>

#include "json/utf8.h"

namespace vl::json {

std::string_view sql_type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
  }
  return "NULL";
}

namespace {

struct KindInfo {
  std::string_view field;
  std::string_view sql;
  int storage;
};

KindInfo kind_info(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Text:
      return {"text", "TEXT", SQLITE_TEXT};
    case ColumnKind::Int64:
      return {"i64", "INTEGER", SQLITE_INTEGER};
    case ColumnKind::Int32:
      return {"i32", "INTEGER", SQLITE_INTEGER};
    case ColumnKind::Real:
      return {"f64", "REAL", SQLITE_FLOAT};
  }
  return {};
}

Err<std::string> decode_error(std::string_view column, std::string_view detail) {
  return Err{fmt::format("error occurred while decoding column \"{}\": {}", column, detail)};
}

int find_column(sqlite3_stmt* stmt, std::string_view name, int hint) {
  int count = sqlite3_column_count(stmt);
  auto matches = [&](int i) {
    const char* n = sqlite3_column_name(stmt, i);
    return n && std::strlen(n) == name.size() && std::memcmp(n, name.data(), name.size()) == 0;
  };
  if (hint >= 0 && hint < count && matches(hint)) return hint;
  for (int i = 0; i < count; ++i)
    if (matches(i)) return i;
  return -1;
}

}  // namespace

Status<> read_column(sqlite3_stmt* stmt, std::string_view name, int hint, ColumnKind kind,
                     Cell& out) {
  int col = find_column(stmt, name, hint);
  if (col < 0) return Err{fmt::format("no column found for name: {}", name)};
  int type = sqlite3_column_type(stmt, col);
  out.null = type == SQLITE_NULL;
  if (out.null) return ok_unit;
  KindInfo info = kind_info(kind);
  if (type != info.storage) {
    return decode_error(
        name, fmt::format("mismatched types; {} field (SQL {}) cannot hold an SQL {} value",
                          info.field, info.sql, sql_type_name(type)));
  }
  switch (kind) {
    case ColumnKind::Text: {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      std::string_view text(bytes ? bytes : "",
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
      Utf8Fault fault;
      if (!check_utf8(text, fault)) return decode_error(name, describe(fault));
      out.text.assign(text);
      break;
    }
    case ColumnKind::Int32: {
      std::int64_t v = sqlite3_column_int64(stmt, col);
      if (v < std::numeric_limits<std::int32_t>::min() ||
          v > std::numeric_limits<std::int32_t>::max())
        return decode_error(name, "out of range integral type conversion attempted");
      out.integer = v;
      break;
    }
    case ColumnKind::Int64:
      out.integer = sqlite3_column_int64(stmt, col);
      break;
    case ColumnKind::Real:
      out.real = sqlite3_column_double(stmt, col);
      break;
  }
  return ok_unit;
}

}  // namespace vl::json
