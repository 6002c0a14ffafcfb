// The creation script of the filter database "filter.sqlite", shared by the
// engine (client/core/filter-db.cpp), which keeps the file open while it
// runs, and the window program (gui-data/filter-db-util.h), which makes the
// file when it comes first and gives each task its default white-list row.
// Both run the same text, so a file either program made has the same
// tables, keys and indexes; only the version row differs, and since every
// statement is IF NOT EXISTS or OR IGNORE, the program that came first
// keeps its version row.
//
// Plain text builders; no state, any thread.
#pragma once

#include <string>

// Journal settings, run before the transaction: write-ahead log (the
// engine's connection stays open while the window program writes) and
// NORMAL synchronisation.
inline constexpr char kFilterDbJournalPragmas[] = "PRAGMA journal_mode = WAL;PRAGMA synchronous = NORMAL;";

// The version rows the two programs put in.
inline constexpr int kFilterDbEngineVersion = 15;
inline constexpr int kFilterDbWindowProgramVersion = 2;

// The statements that make config_table, white_list_table, filter_table and
// filter_range_table with their nine indexes when missing, and put in the
// row ('version', `version`) when there is none; to be run inside one
// transaction of the caller's.
std::string FilterDbSchemaStatements(int version);
