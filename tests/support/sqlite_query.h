// Reads a database the way a person would with the sqlite3 shell: the rows of one query.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace tarnovell::testing {

// Rows of one query, each row's columns joined with '|', every row ending in '\n'.
inline std::string query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  std::string out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      auto t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      out += (c ? "|" : "") + std::string(t ? t : "NULL");
    }
    out += "\n";
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

}  // namespace tarnovell::testing
