#include "lib/sqlite-statement-cache.h"

#include <utility>

struct SqliteStatementCache::Statement::Entry {
  std::string sql;  // its key in entries_
  sqlite3_stmt* statement = nullptr;
  bool is_out = false;   // handed out, not yet given back
  bool is_orphan = false;  // the cache let go of it while it was out: its handle finalizes it
  std::list<Entry*>::iterator place;  // in order_ while kept
};

SqliteStatementCache::Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), entry_(std::exchange(other.entry_, nullptr)) {}

SqliteStatementCache::Statement& SqliteStatementCache::Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    reset();
    statement_ = std::exchange(other.statement_, nullptr);
    entry_ = std::exchange(other.entry_, nullptr);
  }
  return *this;
}

void SqliteStatementCache::Statement::reset() {
  if (statement_ == nullptr) return;
  if (entry_ == nullptr) {
    sqlite3_finalize(statement_);
  } else if (entry_->is_orphan) {
    sqlite3_finalize(statement_);
    delete entry_;
  } else {
    // The result of the last step, which the caller has seen already.
    (void)sqlite3_reset(statement_);
    (void)sqlite3_clear_bindings(statement_);
    entry_->is_out = false;
  }
  statement_ = nullptr;
  entry_ = nullptr;
}

void SqliteStatementCache::Attach(sqlite3* db) {
  if (db == db_) return;
  Detach();
  db_ = db;
}

void SqliteStatementCache::Detach() {
  for (Entry* entry : order_) {
    if (entry->is_out) {
      entry->is_orphan = true;
    } else {
      sqlite3_finalize(entry->statement);
      delete entry;
    }
  }
  order_.clear();
  entries_.clear();
  db_ = nullptr;
}

int SqliteStatementCache::Prepare(const std::string& sql, Statement* out) {
  out->reset();
  if (db_ == nullptr) return SQLITE_MISUSE;
  const auto found = entries_.find(sql);
  if (found != entries_.end() && !found->second->is_out) {
    Entry* entry = found->second;
    order_.splice(order_.begin(), order_, entry->place);
    entry->is_out = true;
    out->statement_ = entry->statement;
    out->entry_ = entry;
    return SQLITE_OK;
  }
  const bool keep = found == entries_.end();
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size() + 1),
                                    keep ? SQLITE_PREPARE_PERSISTENT : 0, &raw, nullptr);
  if (rc != SQLITE_OK || raw == nullptr) {
    sqlite3_finalize(raw);
    return rc;
  }
  out->statement_ = raw;
  if (!keep) return SQLITE_OK;  // its text is kept with the statement that is out
  if (entries_.size() >= capacity_) {
    // The statement used longest ago among those given back makes room.
    auto victim = order_.end();
    for (auto it = order_.end(); it != order_.begin();) {
      --it;
      if (!(*it)->is_out) {
        victim = it;
        break;
      }
    }
    if (victim == order_.end()) return SQLITE_OK;  // all out: this one stays its own
    Entry* old = *victim;
    entries_.erase(old->sql);
    order_.erase(victim);
    sqlite3_finalize(old->statement);
    delete old;
  }
  auto* entry = new Entry;
  entry->sql = sql;
  entry->statement = raw;
  entry->is_out = true;
  order_.push_front(entry);
  entry->place = order_.begin();
  entries_.emplace(sql, entry);
  out->entry_ = entry;
  return SQLITE_OK;
}
