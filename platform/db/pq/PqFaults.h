#pragma once
// What a database server's failures mean for the user: its SQLSTATEs, its reports and the client
// library's connect failures as the fault kinds of the layer's catalog (db/detail/EngineFaults.h).

#include "db/detail/EngineFaults.h"

namespace detail {

// What a database server's failure of a statement says went wrong: its SQLSTATE and the fields of
// its report (PostgreSQL's words), or ConnectionGone when the connection went with it.
struct ServerReport {
    QByteArray SqlState;
    QString Message;     // the primary message
    QString Detail;      // e.g. "Key (custno)=(3001) already exists."
    QString Column;      // the column concerned, if the server names one
    QString Constraint;  // the constraint concerned, if any
    bool ConnectionGone = false;
    int SilentSeconds = 0;   // the connection was ended after this long without an answer
    bool Cancelled = false;  // the user cancelled the wait for the answer
};
EngineFault ServerFault(const ServerReport& Report);

// What a failed connect to a server says went wrong, from the client library's words (English,
// with the server's SQLSTATE where the server refused). Where is
// host and port as the connect tried them; NoPassword: it wanted a password, none was given.
EngineFault ServerConnectFault(const QString& EngineText, const QString& Where, const QString& Host,
                               const QString& Database, bool NoPassword);

}  // namespace detail
