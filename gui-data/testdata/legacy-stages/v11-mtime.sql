BEGIN;UPDATE event_table SET fileModTime = (fileModTime & (~1));COMMIT;
