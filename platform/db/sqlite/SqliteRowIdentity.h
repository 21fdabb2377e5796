#pragma once
// How the rows of a table are told apart for reading one again and writing it back.
//
// A table's rows are known by their rowid, which SQL reaches as rowid, _rowid_ or oid, unless the
// table has a column of that name of its own (then the name means the column). A table WITHOUT
// ROWID is known by its primary key when that is one column of integers. A view has no identity:
// its rows cannot be told apart.

#include <QString>

struct sqlite3;

namespace detail {

struct RowIdentity {
    QString Name;     // what reaches the identity (rowid, _rowid_, oid, the key quoted); or empty
    QString Missing;  // why there is none, for the user, when Name is empty
};

// Schema may be empty: the table as the engine finds it.
RowIdentity FindRowIdentity(sqlite3* Db, const QString& Schema, const QString& Table);

}  // namespace detail
