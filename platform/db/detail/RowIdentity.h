#pragma once
// How the rows of a table are told apart for reading one again and writing it back.
//
// A table's rows are known by their rowid, which SQL reaches as rowid, _rowid_ or oid, unless the
// table has a column of that name of its own (then the name means the column). A view and a
// table WITHOUT ROWID have no rowid: their rows cannot be told apart this way.

#include <QString>

struct sqlite3;

namespace detail {

struct RowIdentity {
    QString Name;     // what reaches the rowid (rowid, _rowid_ or oid); empty when none does
    QString Missing;  // why there is none, for the user, when Name is empty
};

// Schema may be empty: the table as the engine finds it.
RowIdentity FindRowIdentity(sqlite3* Db, const QString& Schema, const QString& Table);

}  // namespace detail
