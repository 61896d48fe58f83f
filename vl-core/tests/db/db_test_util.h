#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "db/schema.h"
#include "platform/console.h"
#include "testing/temp_dir.h"

namespace vl::db::test {

// Every row of a query as "a|b|c" (NULL written as "NULL").
inline std::vector<std::string> rows(Connection& conn, std::string_view sql) {
  std::vector<std::string> out;
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt.ok()) << (stmt ? "" : stmt.error().message);
  if (!stmt) return out;
  while (true) {
    auto r = stmt->step();
    EXPECT_TRUE(r.ok()) << (r ? "" : r.error().message);
    if (!r || !*r) break;
    std::string line;
    for (int i = 0; i < sqlite3_column_count(stmt->raw()); ++i) {
      if (i) line += '|';
      auto* t = sqlite3_column_text(stmt->raw(), i);
      line += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    out.push_back(std::move(line));
  }
  return out;
}

inline std::string one(Connection& conn, std::string_view sql) {
  auto r = rows(conn, sql);
  return r.empty() ? std::string("<no row>") : r.front();
}

inline void exec(Connection& conn, std::string_view sql) {
  auto r = conn.execute(sql);
  ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
}

// A fresh database file in a temporary folder.
struct DbFile {
  testing::TempDir dir;
  std::filesystem::path path = dir / "vantrell.db";

  std::unique_ptr<Pool> pool(PoolOptions options = {}) const {
    options.path = path;
    auto p = Pool::open(std::move(options));
    EXPECT_TRUE(p.ok()) << (p ? "" : p.error().message);
    return p ? std::move(p).value() : nullptr;
  }
  Connection connect() const {
    auto c = Connection::open(path);
    EXPECT_TRUE(c.ok());
    return std::move(c).value();
  }
};

// A fresh database with the program's schema: the pool, and a connection of its own opened
// on first use.
class MigratedDb : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Capture quiet;
    pool_ = file_.pool();
    ASSERT_TRUE(pool_);
    auto migrated = run_migrations(*pool_);
    ASSERT_TRUE(migrated.ok()) << migrated.error().display();
  }
  Connection& conn() {
    if (!conn_) conn_.emplace(file_.connect());
    return *conn_;
  }
  Pool& pool() { return *pool_; }

 private:
  DbFile file_;
  std::unique_ptr<Pool> pool_;
  std::optional<Connection> conn_;
};

}  // namespace vl::db::test
