#pragma once
// What SQLite's failures mean for the user: its result codes and messages as the fault kinds of
// the layer's catalog (db/detail/EngineFaults.h).

#include "db/detail/EngineFaults.h"

namespace detail {

// What SQLite's (extended) result code and message say went wrong. ReadErrno: the system's
// error of the database file's last failed call (see Sqlite.cpp), which tells a read that
// failed (the engine says "malformed" for it) from a damaged file.
EngineFault SqliteFault(int Code, const QString& EngineText, int ReadErrno = 0);

}  // namespace detail
