#pragma once
// The engine's aliases: a name that leads to a database file or to a database on a server.
//
// The aliases come from an INI file, the first of:
//   1. the file named by the environment variable DATABASE_ALIASES;
//   2. custlist/aliases.ini in the user's configuration folders (as QStandardPaths finds it);
//   3. none: the built-in alias DBDEMOS leads to the sample database (Sample.h).
// Each alias is a section. A file alias gives the database file, relative to the INI file's
// folder:
//   [DBDEMOS]
//   Path=dbdemos.sqlite
// A server alias names the engine and where the server is; every key but Driver is optional and
// libpq's defaults (its environment variables, the service file) fill in what is left out. The
// engine reads its own keys (db/pq/PqAlias.cpp); this file knows only Driver and Path:
//   [SHARED]
//   Driver=PostgreSQL
//   Host=db.example.org      (a name, an address, or a folder holding the server's socket;
//                             several, comma-separated, for a primary and its standbys: the
//                             connection goes to the one that takes writes)
//   Port=5432                (with several hosts, one for each: 5432,5432)
//   Database=customers
//   User=clerk
//   Service=customers        (a section of libpq's service file, instead of the keys above)
//   Timeout=15               (seconds a request waits for the server's answer before the
//                             connection is given up as lost; 15 unless given)
// A password is never kept in the alias file (a Password= in any section, in any letter case,
// refuses the file): libpq's password file, its service file or PGPASSWORD give it, else the
// login dialog asks. Alias names and keys are compared without regard to letter case, so an
// alias written twice, in any spelling, is refused. The file is read as UTF-8, and the file
// system's names as well (the system's encoding): AliasesWritten.h. An INI file in use is the
// whole truth: an alias it does not define is undefined, even DBDEMOS.

#include <QList>
#include <QPair>
#include <QString>

namespace detail {

struct EngineDriver;

struct AliasTarget {
    QString Name;                          // the alias as the file spells it
    QString File;                          // the alias file; empty for the built-in alias
    const EngineDriver* Engine = nullptr;  // the engine its Driver= names (Engine.h)
    QString Path;  // an engine that opens a file: the database file, absolute
    // The section's keys and values as the file writes them (a list joined again by commas),
    // Driver and Path among them, for the engine to read what it takes.
    QList<QPair<QString, QString>> Keys;
    // The value of the key, found without regard to letter case; empty when not written.
    QString Value(const char* Key) const;
};

// What the alias leads to; raises EDatabaseError when it is not defined or not usable.
AliasTarget FindAlias(const QString& AliasName);

// The database file of a file alias; raises EDatabaseError when the alias is not defined or
// names a server.
QString ResolveAlias(const QString& AliasName);

}  // namespace detail
