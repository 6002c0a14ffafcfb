BEGIN TRANSACTION;ALTER TABLE session_table RENAME TO session_table_old;CREATE TABLE IF NOT EXISTS session_table (	id INTEGER primary key autoincrement, 	conn_id INTEGER DEFAULT 0, 	share_name TEXT COLLATE NOCASE DEFAULT '', 	ctime DATATIME DEFAULT (strftime('%s','now')), 	view_id INTEGER DEFAULT 0, 	status INTEGER DEFAULT 0, 	error INTEGER DEFAULT 0, 	share_version INTEGER DEFAULT 0, 	sync_folder TEXT DEFAULT '', 	perm_mode INTEGER DEFAULT 0, 	is_read_only INTEGER DEFAULT 0, 	is_daemon_enable INTEGER DEFAULT 0 );INSERT INTO session_table (id, conn_id, share_name, ctime, view_id, status, error, share_version, sync_folder, perm_mode, is_read_only, is_daemon_enable) 	SELECT s.id, s.conn_id, s.share_name, s.ctime, s.view_id, s.status, s.error, s.share_version, s.sync_folder, s.perm_mode, (s.attribute & 16) != 0, 1	FROM session_table_old as s, connection_table as c 	WHERE s.conn_id = c.id AND (s.attribute & 2);DELETE FROM connection_table WHERE id NOT IN 	(SELECT s.conn_id FROM session_table as s, connection_table as c WHERE s.conn_id = c.id);UPDATE connection_table SET linked = 1;UPDATE connection_table SET conn_mode = 0;CREATE TABLE IF NOT EXISTS server_view_table ( 
	view_id INTEGER DEFAULT 0, 
	conn_id INTEGER DEFAULT 0, 
	privilege INTEGER DEFAULT 0, 
	name TEXT COLLATE NOCASE DEFAULT '', 
	share_version INTEGER DEFAULT 0, 
	share_priv_disabled INTEGER DEFAULT 0, 
	is_encryption INTEGER DEFAULT 0, 
	is_mount INTEGER DEFAULT 1, 
	PRIMARY KEY (view_id, conn_id) ON CONFLICT REPLACE 
);INSERT OR REPLACE INTO system_table VALUES ('enable_filtered_iconoverlay', 1);DROP TABLE IF EXISTS session_table_old;END TRANSACTION;
