/*
 * Runs counting statements one after another on a detached thread with a libpq connection of its
 * own. Ask queues a question and starts the thread if none is running; the thread files each
 * number under the question's id, and Answer takes it from there. Owner and thread share one
 * State, which lives until both have let go. Its Lock guards everything but Keywords, which are
 * set before a thread can start.
 */
#include "PqCount.h"

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace detail {

struct PqCount::State {
    struct Question {
        int Id;
        int Generation;
        QByteArray Sql;
        PqParams Params;
    };
    QList<QPair<QByteArray, QByteArray>> Keywords;
    std::mutex Lock;
    std::condition_variable Answered;
    std::deque<Question> Questions;
    std::map<int, qint64> Answers;
    int NextId = 0;
    int Generation = 0;
    int Asking = -1;  // the question the thread is on
    bool Running = false;

    ~State() {
        for (auto& [key, value] : Keywords)
            if (key == "password") value.fill('\0');
    }

    // The thread's work: the questions one after the other, then the connection goes.
    static void Work(std::shared_ptr<State> S) {
        PGconn* conn = nullptr;
        for (;;) {
            Question q;
            {
                std::lock_guard<std::mutex> hold(S->Lock);
                if (S->Questions.empty()) {
                    // Cleared under the same lock that found the queue empty, so a later Ask sees
                    // it and starts a new thread; otherwise its question could lie unread.
                    S->Running = false;
                    S->Asking = -1;
                    break;
                }
                q = std::move(S->Questions.front());
                S->Questions.pop_front();
                S->Asking = q.Id;
            }
            // Connects for the first question, and again after a failure; a question that gets no
            // connection is answered -1.
            if (!conn) conn = Connect(S->Keywords);
            const qint64 answer = conn ? Count(conn, q) : -1;
            if (conn && PQstatus(conn) == CONNECTION_BAD) {
                PQfinish(conn);
                conn = nullptr;
            }
            // Taken only after the count, so Ask and Answer are not held up while the server
            // works.
            std::lock_guard<std::mutex> hold(S->Lock);
            // A question asked at generation 0 is dropped here if Forget has since made it 1.
            if (q.Generation == S->Generation) S->Answers[q.Id] = answer;
            S->Asking = -1;
            S->Answered.notify_all();
        }
        if (conn) PQfinish(conn);
    }

    static PGconn* Connect(const QList<QPair<QByteArray, QByteArray>>& Keywords) {
        std::vector<const char*> keys, values;
        for (const auto& [key, value] : Keywords) {
            keys.push_back(key.constData());
            values.push_back(value.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
        if (conn && PQstatus(conn) == CONNECTION_OK) return conn;
        // libpq gives an object even for a failed connection, and it must be freed too.
        PQfinish(conn);
        return nullptr;
    }

    static qint64 Count(PGconn* Conn, const Question& Q) {
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const PqParam& p : Q.Params) {
            // A null pointer is how libpq takes an SQL NULL. The pointers reach into Q.Params,
            // which outlives the call.
            values.push_back(p.Null ? nullptr : p.Value.constData());
            lengths.push_back(int(p.Value.size()));
            formats.push_back(p.Binary ? 1 : 0);
        }
        PqResult r(PQexecParams(Conn, Q.Sql.constData(), int(Q.Params.size()), nullptr,
                                values.data(), lengths.data(), formats.data(), 0));
        if (PQresultStatus(r.Handle()) != PGRES_TUPLES_OK || r.Rows() != 1 || r.IsNull(0, 0))
            return -1;
        return r.Text(0, 0).toLongLong();
    }
};

PqCount::PqCount(QList<QPair<QByteArray, QByteArray>> Keywords)
    : FState(std::make_shared<State>()) {
    FState->Keywords = std::move(Keywords);
}

// Joins nothing: the thread ends its current count, finds the queue empty and stops.
PqCount::~PqCount() { Forget(); }

int PqCount::Ask(const QString& Sql, const PqParams& Params) {
    std::lock_guard<std::mutex> hold(FState->Lock);
    // Ids start at 1, so -1 in Asking can mean none.
    const int id = ++FState->NextId;
    FState->Questions.push_back({id, FState->Generation, Sql.toUtf8(), Params});
    if (!FState->Running) {
        FState->Running = true;
        std::thread(State::Work, FState).detach();
    }
    return id;
}

std::optional<qint64> PqCount::Answer(int Id, int WaitMs) {
    std::unique_lock<std::mutex> hold(FState->Lock);
    FState->Answered.wait_for(hold, std::chrono::milliseconds(WaitMs),
                              [&] { return FState->Answers.count(Id) > 0; });
    auto it = FState->Answers.find(Id);
    if (it == FState->Answers.end()) return std::nullopt;
    const qint64 answer = it->second;
    // An answer is given once; asking again for the same Id finds nothing.
    FState->Answers.erase(it);
    return answer;
}

bool PqCount::Pending() const {
    std::lock_guard<std::mutex> hold(FState->Lock);
    // Asking covers the question already taken off the queue but not yet answered.
    return !FState->Questions.empty() || FState->Asking >= 0;
}

void PqCount::Forget() {
    std::lock_guard<std::mutex> hold(FState->Lock);
    ++FState->Generation;
    FState->Questions.clear();
    FState->Answers.clear();
}

}  // namespace detail
