#pragma once
// A server alias's keys (db/detail/Aliases.h) as libpq's connection keywords.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace detail {

struct AliasTarget;

using PqKeywords = QList<QPair<QByteArray, QByteArray>>;

// Host, Port, Database, User and Service as libpq's keywords, those the alias gives.
PqKeywords PqAliasKeywords(const AliasTarget& Alias);

// The alias's Timeout= in seconds, 0 when not given; raises EDatabaseError when it is not a whole
// number from 1 to 3600.
int PqAliasTimeout(const AliasTarget& Alias);

}  // namespace detail
