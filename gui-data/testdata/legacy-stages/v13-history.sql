BEGIN TRANSACTION;INSERT OR IGNORE INTO config_table (key, value) VALUES ('update_cnt', '0');INSERT OR REPLACE INTO config_table VALUES ('release_version', 14);END TRANSACTION;
