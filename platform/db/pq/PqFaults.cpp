/*
 * Turns a PostgreSQL failure into an EngineFault: a kind, plus whatever names, columns and values
 * the report yields for it. ServerFault handles the failure of a statement and goes by SQLSTATE,
 * reading the message or detail only for those extras. ServerConnectFault handles a failed
 * connection, where the only report is one text, searched for a code and then for known wordings.
 * Neither function raises anything, and a failure that matches no branch keeps the kind a new
 * EngineFault has.
 */
#include "PqFaults.h"

#include <QRegularExpression>

#include "LayerText.h"

namespace detail {

namespace {
// The first name in double quotes: 'relation "nosuch" does not exist' -> nosuch.
QString Quoted(const QString& Text) {
    // With no quote at all, open is -1, the second search starts at 0 and also finds nothing, and
    // the result is a null string.
    const int open = Text.indexOf(QLatin1Char('"'));
    const int close = Text.indexOf(QLatin1Char('"'), open + 1);
    return open >= 0 && close > open ? Text.mid(open + 1, close - open - 1) : QString();
}
}  // namespace

EngineFault ServerFault(const ServerReport& Report) {
    EngineFault f;
    const QByteArray& state = Report.SqlState;
    // Tested before the state: once the connection is gone, the SQLSTATE is not looked at.
    if (Report.ConnectionGone) {
        f.Kind = Report.SilentSeconds > 0 ? FaultKind::NoAnswerInTime : FaultKind::ConnectionLost;
        if (Report.SilentSeconds > 0) f.Name = QString::number(Report.SilentSeconds);
    } else if (state == "55P03") {
        f.Kind = FaultKind::RecordLocked;
    } else if (state == "40P01") {
        f.Kind = FaultKind::Deadlock;
    } else if (state == "40001") {
        f.Kind = FaultKind::Serialization;
    } else if (state == "57014") {
        // The server uses this one state both for a cancel request and for its statement timeout;
        // only the Cancelled flag tells them apart.
        f.Kind = Report.Cancelled ? FaultKind::Cancelled : FaultKind::StatementTimeout;
    } else if (state == "42501") {
        f.Kind = FaultKind::NoPermission;
        f.Name = Quoted(Report.Message);
    } else if (state == "22001") {
        // "value too long for type character varying(20)": the length, not the column.
        f.Kind = FaultKind::ValueTooLong;
        static const QRegularExpression length(QStringLiteral("\\((\\d+)\\)"));
        const QRegularExpressionMatch m = length.match(Report.Message);
        if (m.hasMatch()) f.Values << m.captured(1);
    } else if (state == "42P01") {
        f.Kind = FaultKind::NoTable;
        f.Name = Quoted(Report.Message);
    } else if (state == "42703") {
        f.Kind = FaultKind::NoColumn;
        f.Name = Quoted(Report.Message);
    } else if (state == "23505") {
        // "Key (custno)=(3001) already exists.", in the server's language.
        f.Kind = FaultKind::DuplicateKey;
        // The second group runs to the last parenthesis, so "Key (name)=(Smith (Jr)) already
        // exists." gives the value "Smith (Jr)" whole.
        static const QRegularExpression key(QStringLiteral("\\(([^()]*)\\)=\\((.*)\\)"));
        const QRegularExpressionMatch m = key.match(Report.Detail);
        if (m.hasMatch()) {
            f.Columns = ColumnsOf(m.captured(1));
            f.Values = m.captured(2).split(QLatin1String(", "));
            // A value may itself hold a comma and a space: "(name)=(Smith, John)" splits into two
            // values for one column. The values are then dropped rather than paired with the wrong
            // columns; the columns stay.
            if (f.Values.size() != f.Columns.size()) f.Values.clear();
        }
    } else if (state == "23502") {
        f.Kind = FaultKind::Required;
        if (!Report.Column.isEmpty()) f.Columns << Report.Column;
    } else if (state == "23514") {
        f.Kind = FaultKind::CheckFailed;
        f.Name = Report.Constraint;
    } else if (state == "53100") {
        f.Kind = FaultKind::DiskFull;
    } else if (state.startsWith("57P") || state.startsWith("08")) {
        f.Kind = FaultKind::ConnectionLost;
    }
    return f;
}

EngineFault ServerConnectFault(const QString& EngineText, const QString& Where, const QString& Host,
                               const QString& Database, bool NoPassword) {
    EngineFault f;
    auto says = [&](const char* Words) { return EngineText.contains(QLatin1String(Words)); };
    // The server's refusals carry their SQLSTATE ("FATAL:  28P01: ..."), in the server's own
    // language; the client library's failures are worded in English.
    static const QRegularExpression code(QStringLiteral(":  ([0-9A-Z]{5}): "));
    // Without a code in the text the state is empty, and the wordings alone decide.
    const QString state = code.match(EngineText).captured(1);
    if (NoPassword) {
        f.Kind = FaultKind::NoPassword;
    } else if (state.startsWith(QLatin1String("28")) || says("authentication failed") ||
               says("no pg_hba.conf entry") || (says("role \"") && says("does not exist"))) {
        f.Kind = FaultKind::LoginRefused;
    } else if (state == QLatin1String("3D000") || (says("database \"") && says("does not exist"))) {
        f.Kind = FaultKind::NoDatabase;
        // Taken from the argument, since the server's text may be in any language.
        f.Name = Database;
    } else if (says("could not translate host name")) {
        f.Kind = FaultKind::UnknownHost;
        f.Name = Host;
    } else if (says("Connection refused") || says("No such file or directory")) {
        f.Kind = FaultKind::NoServer;
        f.Name = Where;
    } else if (says("timeout expired")) {
        f.Kind = FaultKind::NoAnswer;
        f.Name = Where;
    } else if (state == QLatin1String("57P03") || says("starting up") || says("shutting down")) {
        f.Kind = FaultKind::ServerStarting;
        f.Name = Where;
    }
    return f;
}

}  // namespace detail
