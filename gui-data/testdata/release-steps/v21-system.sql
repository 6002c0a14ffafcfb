ALTER TABLE session_table ADD COLUMN sync_temp_file INTEGER DEFAULT 0;
