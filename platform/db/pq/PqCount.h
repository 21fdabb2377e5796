#pragma once
// Counts that take the server a while (the rows of a large table, the rows below a key), asked
// on a connection of their own in a thread of their own: the window's connection and the
// window's thread never wait for them. Each answer is taken when it has come.
//
// The counting connection sees what is committed, not what the run's transaction has written:
// a keyset asks here only while its run has written nothing to the table. It connects when
// asked and lets go of the server once nothing is left to count; a thread still counting when
// its keyset goes finishes on its own.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

#include "Pq.h"

namespace detail {

class PqCount {
public:
    // Connects with libpq's Keywords (PqConnection::SecondKeywords) when first asked; a
    // password among them is wiped when the counts are over.
    explicit PqCount(QList<QPair<QByteArray, QByteArray>> Keywords);
    ~PqCount();
    PqCount(const PqCount&) = delete;
    PqCount& operator=(const PqCount&) = delete;

    // Asks for the number that Sql (a single count with its Params) gives; returns the
    // question's number.
    int Ask(const QString& Sql, const PqParams& Params);
    // The answer to question Id once it has come (waiting at most WaitMs for it): the number,
    // or -1 when it could not be counted (no connection, the statement failed).
    std::optional<qint64> Answer(int Id, int WaitMs);
    // Whether any question is still unanswered.
    bool Pending() const;
    // Forgets every question not yet answered; their answers are dropped when they come.
    void Forget();

private:
    struct State;
    std::shared_ptr<State> FState;
};

}  // namespace detail
