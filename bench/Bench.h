#pragma once
// What the benchmark's driver and its worker processes share: the work they measure, the clock,
// the resident size, and the line protocol by which a worker reports its figures.
//
// The driver runs each implementation (the layer, the plain Qt baseline, bare SQLite) on each
// table size in a process of its own, so that the resident sizes compare. A worker prints one
// "key value" line per figure on standard output: times in microseconds, sizes in bytes.

#include <QString>
#include <QStringList>
#include <chrono>
#include <vector>

class QAbstractItemModel;
class QTableView;

namespace bench {

// The window's query, on the generated table.
inline const char* const CustomerSql = "select CustNo, Company, State, City from customer.db";
// The same select for engines that do not know the table by its file name.
inline const char* const PlainCustomerSql = "select CustNo, Company, State, City from customer";
// Rows of the first screen where no grid says how many it shows: the window's grid shows fewer.
inline constexpr int DefaultScreenRows = 10;
// The values a post stores in State, in turn.
inline const char* const StateChoices[] = {"富山県", "岩手県", "山形県", "長野県",
                                           "山梨県", "埼玉県", "新潟県", "静岡県"};
inline constexpr int StateChoiceCount = int(std::size(StateChoices));

struct WorkerArgs {
    QString Database;        // the generated table's file
    int Rows = 0;            // rows it holds; CustNo runs from FirstCustNo
    int Runs = 5;            // measured runs of each figure, after one warm-up
    int Posts = 1000;        // posts in the one transaction of a post run
    int Delay = 0;           // a relay's delay each way, in ms
    QString ServerDatabase;  // the database on the server, for a worker that connects itself
    bool PostsOnly = false;  // the layer's worker: only the posts, to profile them
    int PeriodUs = 0;        // a team's window: a post every so many µs (0: back to back)
    int PhaseUs = 0;         // and its first this far into the period
};

// CustNo (the rowid) of the first generated record; record k has FirstCustNo + k.
inline constexpr qint64 FirstCustNo = 1001;

// The record (0-based) that post number i of Posts changes: spread over the whole table.
inline int SpreadTarget(int i, int Posts, int Rows) {
    return int((qint64(i) * Rows) / Posts + i % 7) % Rows;
}
inline int PostTarget(int i, const WorkerArgs& A) { return SpreadTarget(i, A.Posts, A.Rows); }
// Posts before the close that is measured after posts.
inline constexpr int ClosePosts = 10000;

class Stopwatch {
public:
    Stopwatch() : FStart(std::chrono::steady_clock::now()) {}
    double Us() const {
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - FStart)
            .count();
    }

private:
    std::chrono::steady_clock::time_point FStart;
};

// The monotonic clock in nanoseconds; the same clock in every process of the machine.
qint64 MonotonicNs();
// The process's resident set size in bytes.
qint64 ResidentBytes();
double Median(std::vector<double> Values);

// Prints one figure of a worker.
void Report(const char* Key, double Value);
void ReportMedian(const char* Key, const std::vector<double>& Values);
// A measurement that did not do the work it claims: the worker stops with a message.
[[noreturn]] void Fail(const QString& Message);

// Builds a customer table of Rows records in a new file Path, on the sample's schema and rows.
void GenerateCustomers(const QString& Path, int Rows);

// ScreenReader: a screen reader's stand-in listens to the grid's accessibility and reads what
// each event names, as a screen reader does (role, name, state, a cell's place and headers).
int RunLayerWorker(const WorkerArgs& A, bool ScreenReader = false);
// The window's actions through a relay of the worker's own (A.Database: the server's socket).
int RunRelayWorker(const WorkerArgs& A);
// The Qt peers' view: the size of the window's grid, shown, over Model.
void ShowView(QTableView& View, QAbstractItemModel& Model);
int LastVisibleRow(const QTableView& View);  // the last row the view shows whole
int RunQtWorker(const WorkerArgs& A);
int RunPagedModelWorker(const WorkerArgs& A);
int RunSqliteWorker(const WorkerArgs& A);
// The same on a PostgreSQL server with bare libpq; A.Database is libpq's connection string.
int RunPqWorker(const WorkerArgs& A);
// Instance (0 to Team - 1) of a team of windows posting records of their own on one server.
int RunTeamWorker(const WorkerArgs& A, int Instance, int Team);
// Large values: LargePosts posts of a value of LargeValueBytes, 100 MB in all, of one kind
// (insert, update, delete or mixed), inside the run's transaction through the window's grid.
inline constexpr int LargePosts = 200;
inline constexpr int LargeValueBytes = 512 * 1024;
int RunLargeValuesWorker(const WorkerArgs& A, const QString& Kind);
// What the posts may add to the resident size: the engine's 64 MB of changed pages with their
// headers (72 MB), the 16 MB of rows a cursor keeps (the window's screen among them), and room for
// the window's paint of its screen of large values.
inline constexpr int LargeValuesRiseMb = 104;
// Windows at once on one server in the team's row of the benchmark.
inline constexpr int TeamSize = 50;
// A paced team's window posts every TeamPeriodUs, at a phase of its own.
inline constexpr int TeamPeriodUs = 10000;

}  // namespace bench
