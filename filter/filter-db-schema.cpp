/*
 * Builds one SQL script as a string and runs nothing itself. The fixed text makes the tables first
 * and their indexes next. The insert of the version row comes last, because it needs config_table
 * to exist by then.
 */
#include "filter/filter-db-schema.h"

std::string FilterDbSchemaStatements(int version) {
  // The key of the three rule tables leaves out sync_id, so a second row that differs only there
  // is dropped and the first one stays.
  std::string text =
      "CREATE TABLE IF NOT EXISTS config_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);"
      "CREATE TABLE IF NOT EXISTS white_list_table (sess_id INTEGER NOT NULL, sync_id INTEGER NOT NULL, "
      "filter_type INTEGER NOT NULL, filter_desc TEXT NOT NULL, "
      "primary key (sess_id, filter_type, filter_desc) ON CONFLICT IGNORE);"
      "CREATE TABLE IF NOT EXISTS filter_table (sess_id INTEGER NOT NULL, sync_id INTEGER NOT NULL, "
      "filter_type INTEGER NOT NULL, filter_desc TEXT NOT NULL, "
      "primary key (sess_id, filter_type, filter_desc) ON CONFLICT IGNORE);"
      "CREATE TABLE IF NOT EXISTS filter_range_table (sess_id INTEGER NOT NULL, sync_id INTEGER NOT NULL, "
      "filter_type INTEGER NOT NULL, filter_desc TEXT NOT NULL, "
      "primary key (sess_id, filter_type, filter_desc) ON CONFLICT IGNORE);"
      "CREATE INDEX IF NOT EXISTS white_list_table_sess_id_idx on white_list_table(sess_id);"
      "CREATE INDEX IF NOT EXISTS white_list_table_type_idx on white_list_table(filter_type);"
      "CREATE INDEX IF NOT EXISTS white_list_table_desc_idx on white_list_table(filter_desc);"
      "CREATE INDEX IF NOT EXISTS filter_table_sess_id_idx on filter_table(sess_id);"
      "CREATE INDEX IF NOT EXISTS filter_table_type_idx on filter_table(filter_type);"
      "CREATE INDEX IF NOT EXISTS filter_table_desc_idx on filter_table(filter_desc);"
      "CREATE INDEX IF NOT EXISTS filter_range_table_sess_id_idx on filter_range_table(sess_id);"
      "CREATE INDEX IF NOT EXISTS filter_range_table_type_idx on filter_range_table(filter_type);"
      "CREATE INDEX IF NOT EXISTS filter_range_table_desc_idx on filter_range_table(filter_desc);"
      "INSERT or IGNORE into config_table values ('version', ";
  // An int turned into digits needs no quoting in SQL: 15 gives values ('version', 15). The column
  // is VARCHAR, so SQLite stores the text '15'.
  text += std::to_string(version);
  text += ");";
  return text;
}
