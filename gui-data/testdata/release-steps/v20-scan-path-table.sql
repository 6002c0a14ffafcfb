CREATE TABLE IF NOT EXISTS scan_path_table ( 	id                 INTEGER PRIMARY KEY, 	path               TEXT UNIQUE NOT NULL, 	ref_cnt            INTEGER DEFAULT 0);
