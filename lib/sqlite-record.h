// SqliteRecordLayout: the fields of a record type and the columns that hold
// them, written once and used both ways, so that no database numbers its
// columns by hand:
//   - a row read into a record by the names of the statement's result
//     columns (a column's AS name when it has one): each column the layout
//     names fills its field, a column it does not name is passed over, and
//     a field whose column the statement does not yield keeps its value;
//   - the values of a record for a statement's parameters, in the order of
//     a list of column names.
//
// A layout is built once (a function-local static) from SqliteColumn and
// SqliteEnumColumn entries:
//
//   const SqliteRecordLayout<Row>& Layout() {
//     static const SqliteRecordLayout<Row> layout{
//         SqliteColumn<&Row::size>("fileSize"),
//         SqliteEnumColumn<&Row::type, TypeOfCode>("fileType")};
//     return layout;
//   }
//
// Conversions of a column: int32_t by sqlite3_column_int, uint32_t by the
// low 32 bits of the 64-bit integer, int64_t and uint64_t by its 64 bits,
// bool as non-zero, ustring as SqliteColumnText (empty for NULL), an enum by
// its conversion function from the int. Values written: integers as 64-bit
// integers (an unsigned 32-bit value zero-extended), bool as 1 or 0, an
// enum as its int, ustring as text.
//
// Thread-safe once built: a layout and a Reader are read only.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/sqlite-statement.h"
#include "lib/ustring/ustring.h"

template <typename Record>
class SqliteRecordLayout {
 public:
  // One field: its column's name and how a row fills it and a record binds it.
  struct Column {
    const char* name;
    void (*read)(sqlite3_stmt* statement, int index, Record* record);
    SqliteValue (*value)(const Record& record);
  };

  // The columns of the current row of one statement that this layout
  // fills, found once by name and then read for every row.
  class Reader {
   public:
    // Fills the fields of *record from the statement's current row.
    void Read(sqlite3_stmt* statement, Record* record) const {
      for (const auto& [index, column] : columns_) column->read(statement, index, record);
    }

   private:
    friend class SqliteRecordLayout;
    std::vector<std::pair<int, const Column*>> columns_;  // result column, layout column
  };

  SqliteRecordLayout(std::initializer_list<Column> columns) : columns_(columns) {
    for (const Column& column : columns_) by_name_.emplace(column.name, &column);
  }
  SqliteRecordLayout(const SqliteRecordLayout&) = delete;
  SqliteRecordLayout& operator=(const SqliteRecordLayout&) = delete;

  // The layout's column named `name`, null when it has none.
  const Column* Find(std::string_view name) const {
    const auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : found->second;
  }

  // The reader of `statement`'s result columns (prepared, stepped or not).
  Reader ReaderFor(sqlite3_stmt* statement) const {
    Reader reader;
    const int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(statement, i);
      if (name == nullptr) continue;
      if (const Column* column = Find(name)) reader.columns_.emplace_back(i, column);
    }
    return reader;
  }

  // Steps `statement` through its rows: each is read into a copy of
  // `blank` and handed to take(Record&&). SQLITE_DONE when every row was
  // read, else the code of the step that failed (the rows before it were
  // handed over).
  template <typename Take>
  int ReadRows(sqlite3_stmt* statement, Take take, const Record& blank = Record()) const {
    const Reader reader = ReaderFor(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      Record record = blank;
      reader.Read(statement, &record);
      take(std::move(record));
    }
    return rc;
  }

  // The values of `record` for the columns `names`, in that order. Every
  // name is one of the layout's: another is a programming error and aborts.
  template <typename Names>
  SqliteValues Values(const Record& record, const Names& names) const {
    SqliteValues values;
    values.reserve(std::size(names));
    for (const char* name : names) values.push_back(Require(name).value(record));
    return values;
  }
  SqliteValues Values(const Record& record, std::initializer_list<const char*> names) const {
    return Values<std::initializer_list<const char*>>(record, names);
  }

 private:
  const Column& Require(const char* name) const {
    const Column* column = Find(name);
    if (column == nullptr) std::abort();  // a column list that names no field of the layout
    return *column;
  }

  const std::vector<Column> columns_;
  std::unordered_map<std::string_view, const Column*> by_name_;  // into columns_, keyed by their names
};

namespace sqlite_record_internal {

template <typename>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};

template <typename T>
T Read(sqlite3_stmt* s, int i) {
  if constexpr (std::is_same_v<T, bool>) {
    return sqlite3_column_int(s, i) != 0;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return sqlite3_column_int(s, i);
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return static_cast<uint32_t>(sqlite3_column_int64(s, i));
  } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>) {
    return static_cast<T>(sqlite3_column_int64(s, i));
  } else {
    static_assert(std::is_same_v<T, ustring>, "a field of a type the layout cannot read");
    return SqliteColumnText(s, i);
  }
}

template <typename T>
SqliteValue Write(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return SqliteValue(v ? 1 : 0);
  } else if constexpr (std::is_enum_v<T>) {
    return SqliteValue(static_cast<int>(v));
  } else {
    return SqliteValue(v);
  }
}

}  // namespace sqlite_record_internal

// The column `name` of the field `Member` (&Record::field).
template <auto Member>
typename SqliteRecordLayout<typename sqlite_record_internal::MemberOf<decltype(Member)>::Record>::Column SqliteColumn(
    const char* name) {
  using Record = typename sqlite_record_internal::MemberOf<decltype(Member)>::Record;
  using Type = typename sqlite_record_internal::MemberOf<decltype(Member)>::Type;
  return {name,
          [](sqlite3_stmt* s, int i, Record* r) { r->*Member = sqlite_record_internal::Read<Type>(s, i); },
          [](const Record& r) { return sqlite_record_internal::Write<Type>(r.*Member); }};
}

// The column `name` of the enum field `Member`, read by FromInt(int) (which
// decides what an unknown code becomes) and written as its int.
template <auto Member, auto FromInt>
typename SqliteRecordLayout<typename sqlite_record_internal::MemberOf<decltype(Member)>::Record>::Column
SqliteEnumColumn(const char* name) {
  using Record = typename sqlite_record_internal::MemberOf<decltype(Member)>::Record;
  using Type = typename sqlite_record_internal::MemberOf<decltype(Member)>::Type;
  static_assert(std::is_enum_v<Type>, "SqliteEnumColumn is for enum fields");
  return {name, [](sqlite3_stmt* s, int i, Record* r) { r->*Member = FromInt(sqlite3_column_int(s, i)); },
          [](const Record& r) { return sqlite_record_internal::Write<Type>(r.*Member); }};
}
