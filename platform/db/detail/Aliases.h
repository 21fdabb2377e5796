#pragma once
// The engine's aliases: a name that leads to a database file.
//
// The aliases come from an INI file, the first of:
//   1. the file named by the environment variable DATABASE_ALIASES;
//   2. custlist/aliases.ini in the user's configuration folders (as QStandardPaths finds it);
//   3. none: the built-in alias DBDEMOS leads to the sample database (Sample.h).
// Each alias is a section with the database file, relative to the INI file's folder:
//   [DBDEMOS]
//   Path=dbdemos.sqlite
// Alias names are compared without regard to letter case. An INI file in use is the whole truth:
// an alias it does not define is undefined, even DBDEMOS.

#include <QString>

namespace detail {

// The database file of the alias; raises EDatabaseError when the alias is not defined.
QString ResolveAlias(const QString& AliasName);

}  // namespace detail
