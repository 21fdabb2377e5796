// custlist_bench: generates customer tables of several sizes in a temporary folder, runs the
// layer, the plain Qt baseline, a paged Qt model and bare SQLite on each in processes of their
// own, times the program's start-up, and prints the figures, the ratios and the targets as
// Markdown tables.
//
//   custlist_bench [--sizes 1000,100000,1000000] [--runs 5] [--posts 1000] [--startup-runs 5]
//                  [--display :N] [--no-server] [--screen-reader] [--large-values-only]
//
// Large values (100 MB posted through the window's grid: inserted, stored over existing
// records, deleted with their records, and the three in turn) are measured on the smallest size,
// each kind in a worker of its own; --large-values-only measures only them.
//
// --screen-reader measures the layer a second time with a screen reader's stand-in listening to
// the grid's accessibility (reading what each event names, as a screen reader does), and
// compares the two.
//
// 10,000,000 rows are measured when --sizes names them (tools/bench --sizes
// 1000,100000,1000000,10000000 --no-server): that run takes some five minutes.
//
// Where PostgreSQL is installed, the smallest and the largest size are also measured on a
// server: a throwaway cluster (tests/support/pg_cluster.sh) holding the same table, read by the
// layer through a server alias and by bare libpq. --no-server leaves them out.
//   custlist_bench --generate FILE --rows N     only makes a table, to profile a worker on:
//   custlist_bench --worker layer|qt|sqlite --database FILE --rows N [--runs R] [--posts P]
//   custlist_bench --worker layer ... --posts-only      the layer's posts alone (grid, data layer)
//   custlist_bench --worker large-insert|large-update|large-delete|large-mixed --database FILE
//                  --rows N                     one kind of large values' posts (the file changed)
//
// With --display the start-up is timed on that X display (a real window); without it, on the
// offscreen platform. A worker is the same program started with --worker.

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <optional>
#include <string_view>

#include "Bench.h"

namespace bench {
namespace {

// Figures of one worker run, by key.
using Figures = QMap<QString, double>;

// Sizes reaches Drive non-empty and in ascending order, because main sorts it and falls back to
// one size. Drive relies on this: it takes first() as the smallest table and last() as the
// largest.
struct Options {
    QList<int> Sizes{1000, 100000, 1000000};
    int Runs = 5;
    int Posts = 1000;
    int StartupRuns = 5;
    QString Display;
    // Only the wish. Drive measures on a server when this is set and ServerCluster::Start also
    // succeeds.
    bool Server = true;
    bool ScreenReader = false;
    bool LargeValuesOnly = false;  // only the large values' rows
};

// The order here is the order of the lines under a figure. The strings are also the keys of
// results, so they must match what Drive stores. "server" is not a worker's name: it is the
// layer's worker run with an alias file that leads to the server.
const char* const Implementations[] = {"layer", "reader", "qt", "paged", "sqlite", "server", "pq"};
// Round trips the relay rows are measured at, in ms.
constexpr int RelayRoundTrips[] = {0, 20, 80};

// The last return catches what no branch names, so a new entry in Implementations needs a branch
// of its own or its lines are labelled as SQLite's.
QString ImplementationLabel(const QString& Impl) {
    if (Impl == QLatin1String("layer")) return QStringLiteral("layer");
    if (Impl == QLatin1String("reader")) return QStringLiteral("layer, a screen reader listening");
    if (Impl == QLatin1String("qt")) return QStringLiteral("Qt baseline");
    if (Impl == QLatin1String("paged")) return QStringLiteral("Qt paged model");
    if (Impl == QLatin1String("server")) return QStringLiteral("layer on the server");
    if (Impl == QLatin1String("pq")) return QStringLiteral("bare libpq");
    return QStringLiteral("bare SQLite");
}

// Progress and errors go to stderr, so that standard output holds nothing but the Markdown and can
// be redirected to a file. The flush keeps the progress in step with long runs.
void Say(const QString& Text) {
    std::fprintf(stderr, "%s\n", qPrintable(Text));
    std::fflush(stderr);
}

// In the driver this is the report itself; Drive calls it only once the figures it prints have
// been gathered.
void Out(const QString& Text) { std::printf("%s\n", qPrintable(Text)); }

// The locale is fixed so that the report reads the same under any user's settings: 100000 becomes
// "100,000".
QString Thousands(int N) { return QLocale(QLocale::English).toString(N); }

// A private runtime folder for the programs started, as Qt wants one.
QString RuntimeDir(const QString& Folder) {
    // Called again for each program started in the same folder; mkpath succeeds when the folder is
    // already there. Qt warns about a runtime folder that others can enter, hence the owner-only
    // permissions.
    const QString runtime = QDir(Folder).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return runtime;
}

// Starts this same program with --worker and turns its "key value" lines into a map. An empty
// result means the worker did not start, ran out of time or failed; the reason has then been said,
// and the callers go on without its figures, which the report shows as dashes.
std::optional<Figures> RunWorker(const QString& Impl, const QString& Db, const QString& Aliases,
                                 int Rows, const Options& O, const QStringList& More = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The alias file is what separates a local run of the layer from one on the server: Drive
    // passes the same Db to both and changes only this.
    env.insert(QStringLiteral("DATABASE_ALIASES"), Aliases);
    // The runtime folder is made beside the alias file, which Drive keeps in its temporary folder,
    // so it goes away with the rest.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeDir(QFileInfo(Aliases).path()));
    p.setProcessEnvironment(env);
    // Standard output is parsed for figures below, so messages on stderr must not be mixed into
    // it.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // More comes last, and main's option() takes the first occurrence of a name. An extra argument
    // can therefore add an option but not override one given here.
    p.start(
        QCoreApplication::applicationFilePath(),
        QStringList{QStringLiteral("--worker"), Impl, QStringLiteral("--database"), Db,
                    QStringLiteral("--rows"), QString::number(Rows), QStringLiteral("--runs"),
                    QString::number(O.Runs), QStringLiteral("--posts"), QString::number(O.Posts)} +
            More);
    // Ten seconds to start and fifteen minutes to finish. QProcess collects the output while it
    // waits, so a worker that prints much does not block on a full pipe.
    if (!p.waitForStarted(10000) || !p.waitForFinished(15 * 60 * 1000)) {
        // The second wait lets the killed process be reaped before p is destroyed; destroying a
        // QProcess that still runs makes Qt warn and wait by itself.
        p.kill();
        p.waitForFinished();
        Say(QStringLiteral("  %1 on %2 rows: did not finish").arg(Impl).arg(Rows));
        return std::nullopt;
    }
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        Say(QStringLiteral("  %1 on %2 rows failed: %3").arg(Impl).arg(Rows).arg(err));
        return std::nullopt;
    }
    // A worker that succeeded may still have written warnings; they are passed on rather than
    // lost.
    if (!err.isEmpty()) Say(err);
    Figures f;
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        // Only lines of exactly two words count. "open_us 5321.5" is stored as open_us = 5321.5,
        // while the empty piece that split leaves after the last newline has one word and is
        // passed over. A key printed twice keeps its last value.
        const QList<QByteArray> kv = line.trimmed().split(' ');
        if (kv.size() == 2) f.insert(QString::fromLatin1(kv[0]), kv[1].toDouble());
    }
    return f;
}

// The machine's CPU time so far, busy and in all, in clock ticks (/proc/stat).
std::pair<double, double> MachineTicks() {
    QFile stat(QStringLiteral("/proc/stat"));
    // With nothing to read both counts are 0, so the difference of two calls is 0 too, and RunTeam
    // then reports 0 busy CPUs instead of dividing by zero.
    if (!stat.open(QIODevice::ReadOnly)) return {0, 0};
    // The first line sums up the processors. Its label "cpu" is followed by two spaces, which
    // simplified() makes one; otherwise an empty field would shift the columns and the idle time
    // would not be at index 4.
    const QList<QByteArray> f = stat.readLine().simplified().split(' ');
    double all = 0, idle = 0;
    // Starts at 1 to skip the label.
    for (qsizetype i = 1; i < f.size(); ++i) {
        all += f[i].toDouble();
        if (i == 4 || i == 5) idle += f[i].toDouble();  // idle, iowait
    }
    // The counts run from the machine's start, so only the difference between two calls says
    // anything about a run.
    return {all - idle, all};
}

// What RunTeam hands to Drive, which files the three under keys that start with "team", the number
// of windows and, for a paced run, "paced_".
struct TeamFigures {
    double Median;    // of the windows' median posts, µs
    double Slowest;   // the slowest window's median post, µs
    double BusyCpus;  // CPUs of the machine busy while the windows posted
};

// Windows windows at once on the server of Aliases, each posting the records that one of a team
// of TeamSize posts (TeamWorker), so that one window alone does the work of one of the team:
// back to back (PeriodUs 0), or each a post every PeriodUs, their phases spread evenly over the
// period.
std::optional<TeamFigures> RunTeam(const QString& Aliases, int Rows, int Windows, int PeriodUs,
                                   const Options& O) {
    // Built once and shared by the team's processes: they read one alias file and so meet on one
    // server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DATABASE_ALIASES"), Aliases);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeDir(QFileInfo(Aliases).path()));
    // A QProcess can be neither copied nor moved, so the growing vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> team;
    // Ends the whole team when one window fails. The processes are killed in a first pass and
    // waited for in a second, so that they die together instead of some posting on while others
    // are waited for. It returns nullopt so that callers can write "return failed(...)".
    auto failed = [&](const QString& What) {
        Say(QStringLiteral("  %1 windows at once: %2").arg(Windows).arg(What));
        for (auto& p : team) p->kill();
        for (auto& p : team) p->waitForFinished();
        return std::nullopt;
    };
    for (int i = 0; i < Windows; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        // --team is TeamSize even when a single window runs. The phase is i/Windows of the period:
        // with 10000 µs and 50 windows, window 1 starts at 200 µs and window 49 at 9800. A window
        // alone has phase 0. The product is taken in 64 bits so that a long period cannot overflow
        // it.
        p->start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--worker"), QStringLiteral("team"), QStringLiteral("--rows"),
             QString::number(Rows), QStringLiteral("--posts"), QString::number(O.Posts),
             QStringLiteral("--instance"), QString::number(i), QStringLiteral("--team"),
             QString::number(TeamSize), QStringLiteral("--period-us"), QString::number(PeriodUs),
             QStringLiteral("--phase-us"), QString::number(qint64(PeriodUs) * i / Windows)});
        team.push_back(std::move(p));
    }
    // Every window open and in its run before any posts.
    for (auto& p : team) {
        // The 60 seconds limit one silence, not the whole start. The wait also fails when the
        // process has ended, so a window that dies while opening is noticed here and its stderr
        // becomes the message.
        while (!p->canReadLine())
            if (!p->waitForReadyRead(60000))
                return failed(QString::fromLocal8Bit(p->readAllStandardError()).trimmed());
        if (p->readLine().trimmed() != "ready") return failed(QStringLiteral("not ready"));
    }
    // Taken after the last "ready", so the CPU time spent on opening the windows is not counted as
    // posting.
    const auto before = MachineTicks();
    // A process's input goes out only when it is waited on: each at once, not as its turn comes
    // to be waited for (which ran the windows one after the other).
    for (auto& p : team) {
        // The windows were started one after another but have waited for this line, so their runs
        // begin nearly together.
        p->write("go\n");
        p->waitForBytesWritten(10000);
    }
    std::vector<double> medians;
    std::optional<std::pair<double, double>> after;
    for (auto& p : team) {
        // The processes are waited for in the order they were started, not the order they finish
        // in. One that failed or exceeds ten minutes voids the whole team, since the median of
        // fewer windows would not be comparable.
        if (!p->waitForFinished(10 * 60 * 1000) || p->exitCode() != 0)
            return failed(QString::fromLocal8Bit(p->readAllStandardError()).trimmed());
        // The first window's posts over: the others' too, or nearly.
        if (!after) after = MachineTicks();
        // "team_post_us " is 13 characters long, hence mid(13) leaves the number. Other lines are
        // ignored.
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (line.startsWith("team_post_us ")) medians.push_back(line.mid(13).toDouble());
    }
    // A window may exit normally without printing its figure. This check also ensures that medians
    // is not empty when its largest element is taken below.
    if (int(medians.size()) != Windows) return failed(QStringLiteral("figures missing"));
    // Busy CPUs are the busy share of the ticks times the cores. If the total grew by 1600 ticks
    // and the busy part by 600 on 8 cores, that is 600 / 1600 * 8 = 3 CPUs. Work of other programs
    // in that time is included.
    const double all = after->second - before.second;
    const double busy =
        all > 0 ? (after->first - before.first) / all * QThread::idealThreadCount() : 0;
    return TeamFigures{Median(medians), *std::max_element(medians.begin(), medians.end()), busy};
}

// Start-up: from just before the program's process is started to its first painted grid, as
// the probe reports it on the shared monotonic clock.
std::optional<double> RunStartup(const QString& Folder, const Options& O, QString* How,
                                 QString* What) {
    // The probe works on a copy of the sample in Folder, with an alias file beside it, so the
    // sample itself is not opened by the runs.
    const QString sample = QDir(Folder).filePath(QStringLiteral("sample.sqlite"));
    const QString aliases = QDir(Folder).filePath(QStringLiteral("sample-aliases.ini"));
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(sample);
    if (!QFile::copy(QStringLiteral(DBDEMOS_SAMPLE), sample)) return std::nullopt;
    // The copy takes over the sample's permissions; if the sample is read-only, the copy would be
    // too.
    QFile::setPermissions(sample, QFile::ReadOwner | QFile::WriteOwner);
    QFile ini(aliases);
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
    ini.write("[DBDEMOS]\nPath=sample.sqlite\n");
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DATABASE_ALIASES"), aliases);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeDir(Folder));
    // How is filled in before the runs, so that the report can name the platform even if the probe
    // then fails.
    if (O.Display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        *How = QStringLiteral("offscreen");
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), O.Display);
        *How = QStringLiteral("X display %1").arg(O.Display);
    }
    std::vector<double> times;
    // The bound is inclusive because run 0 is not kept: with 5 start-up runs the probe is started
    // six times and five times are used.
    for (int run = 0; run <= O.StartupRuns; ++run) {
        QProcess p;
        p.setProcessEnvironment(env);
        // Read before p.start(), so the cost of creating the process counts as start-up.
        const qint64 start = MonotonicNs();
        p.start(QStringLiteral(STARTUP_PROBE), {});
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            Say(QStringLiteral("  start-up probe did not finish"));
            return std::nullopt;
        }
        // The probe answers with three words: "painted", the clock's value in nanoseconds, and the
        // class of what was painted.
        const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
        bool ok = false;
        // ok turns true only if the answer has that form and its number parses; any other output
        // leaves it false and ends the measurement below with the probe's own words.
        const qint64 painted = out.size() == 3 && out[0] == "painted" ? out[1].toLongLong(&ok) : 0;
        if (!ok) {
            Say(QStringLiteral("  start-up probe: %1 %2")
                    .arg(QString::fromLocal8Bit(out.join(' ')),
                         QString::fromLocal8Bit(p.readAllStandardError())));
            return std::nullopt;
        }
        *What = QString::fromLatin1(out[2]);
        // Both readings come from the same clock, so they can be subtracted across processes:
        // 5,000,000,000 and 5,120,000,000 ns give 120,000 µs, shown as 120 ms.
        const double us = double(painted - start) / 1000.0;
        if (run > 0) times.push_back(us);  // the first run warms the file cache
    }
    return Median(times);
}

// Takes microseconds and keeps about three significant digits: 123456 gives "123", 12345 gives
// "12.3", 1234 gives "1.23" and 123.4 gives "0.123". The range is chosen before rounding, so 99960
// still prints as "100.0".
QString Ms(double Us) {
    const double ms = Us / 1000.0;
    if (ms >= 100) return QString::number(ms, 'f', 0);
    if (ms >= 10) return QString::number(ms, 'f', 1);
    if (ms >= 1) return QString::number(ms, 'f', 2);
    return QString::number(ms, 'f', 3);
}
// Whole microseconds from 100 up, one decimal below.
QString UsText(double Us) { return QString::number(Us, 'f', Us >= 100 ? 0 : 1); }
// Divides by 1048576, the same megabyte that the targets' limits are written in.
QString Mb(double Bytes) { return QString::number(Bytes / (1024.0 * 1024.0), 'f', 1); }
QString Cpus(double C) { return QString::number(C, 'f', 1); }
// 2.5 prints as "2.50x" and 12.3 as "12x". Verdicts are taken from the unrounded value, so a ratio
// of 3.004 is shown as 3.00x and still misses a limit of 3x.
QString Ratio(double R) { return QString::number(R, 'f', R >= 10 ? 0 : 2) + QLatin1Char('x'); }

// A throwaway PostgreSQL cluster holding the generated tables, one database per size.
class ServerCluster {
public:
    // False, with the reason said, when there is no server to measure on.
    bool Start() {
        // The steps run in a fixed order: ask whether a server can be had, start the cluster, ask
        // for its port. The other methods need the folder and the port found here, so they may be
        // called only after this returned true.
        QString out;
        if (Script({QStringLiteral("available")}, &out) != 0) {
            Say(QStringLiteral("no server rows: %1").arg(out.trimmed()));
            return false;
        }
        if (Script({QStringLiteral("start")}, &out) != 0) {
            Say(QStringLiteral("no server rows: the cluster did not start: %1").arg(out));
            return false;
        }
        // Stored before the port is asked for, so that the destructor stops the cluster even if
        // the next step fails.
        FDir = out.trimmed();
        if (Script({QStringLiteral("port"), FDir}, &out) != 0) {
            Say(QStringLiteral("no server rows: the cluster's port: %1").arg(out.trimmed()));
            return false;
        }
        FPort = out.trimmed();
        // The tests' cluster logs every statement (they read the log); a server in use does
        // not, and the logging would weigh on every statement of both the layer and bare libpq.
        for (const char* sql :
             {"ALTER SYSTEM SET log_statement = 'none'", "SELECT pg_reload_conf()"})
            if (Script({QStringLiteral("psql"), FDir, QStringLiteral("postgres"),
                        QString::fromLatin1(sql)},
                       &out) != 0)
                Say(QStringLiteral("  the server still logs every statement: %1")
                        .arg(out.trimmed()));
        // A failure to switch the logging off is reported but does not stop the measuring.
        return true;
    }
    // Runs on each return from Drive, the early ones included. The folder is empty unless the
    // start succeeded, so there is nothing to stop for a cluster that never ran.
    ~ServerCluster() {
        if (!FDir.isEmpty()) Script({QStringLiteral("stop"), FDir}, nullptr);
    }
    // Copies the customer table of the generated file into database Db, keyed by CustNo.
    bool Load(const QString& File, const QString& Db) {
        // Three steps: make the database, make the table, pipe the rows in. The first failure is
        // said and ends the load; the caller drops the database in either case. Db goes into the
        // SQL unquoted, which works because Drive builds it from lower-case letters, an underscore
        // and digits.
        QString out;
        if (Script({QStringLiteral("psql"), FDir, QStringLiteral("postgres"),
                    QStringLiteral("CREATE DATABASE ") + Db},
                   &out) != 0)
            return Said(out);
        // The generated values outgrow the sample's declared lengths, which the local engine
        // does not hold them to: text columns here.
        const QString schema = QStringLiteral(
            "CREATE TABLE customer (CustNo integer PRIMARY KEY, Company text NOT NULL, "
            "Addr1 text, Addr2 text, City text, State text, Zip text, Country text, Phone text, "
            "FAX text, TaxRate float, Contact text, LastInvoiceDate timestamp)");
        // The rows arrive through \copy without a column list, so the columns above must stand in
        // the same order as in the generated SQLite table.
        if (Script({QStringLiteral("psql"), FDir, Db, schema}, &out) != 0) return Said(out);
        QProcess copy;
        copy.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points libpq at a path in the cluster's folder, so that the user's own password file
        // plays no part.
        env.insert(QStringLiteral("PGPASSFILE"), FDir + QStringLiteral("/no-pgpass"));
        copy.setProcessEnvironment(env);
        // The word "copy" becomes $0; File, FDir, Db and FPort become $1 to $4, so they are never
        // pasted into the script's text. Without pipefail a failing sqlite3 would go unnoticed
        // behind a psql that succeeds. The host is a folder, which libpq takes as the place of a
        // Unix socket. ANALYZE runs only after a good copy and gives the planner statistics on the
        // new rows.
        copy.start(
            QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "set -o pipefail; sqlite3 -csv \"$1\" 'select * from customer' | "
                 "psql -X -q -h \"$2\" -p \"$4\" -U custlist -d \"$3\" "
                 "-v ON_ERROR_STOP=1 -c '\\copy customer from stdin csv' && "
                 "psql -X -q -h \"$2\" -p \"$4\" -U custlist -d \"$3\" -c 'ANALYZE customer'"),
             QStringLiteral("copy"), File, FDir, Db, FPort});
        // The wait also fails when bash cannot be started. The channels are merged, so the text
        // read here holds the messages of both sqlite3 and psql.
        if (!copy.waitForFinished(30 * 60 * 1000) || copy.exitCode() != 0)
            return Said(QString::fromLocal8Bit(copy.readAll()));
        return true;
    }
    // A run's rolled-back versions of the rows stay in the table until it is vacuumed, and every
    // read by key passes them: each team meets the table as the one before it found it.
    void Vacuum(const QString& Db) {
        // A failure is only reported; the team's run that follows still takes place.
        QString out;
        if (Script({QStringLiteral("psql"), FDir, Db, QStringLiteral("VACUUM customer")}, &out) !=
            0)
            Say(QStringLiteral("  the table not vacuumed: %1").arg(out.trimmed()));
    }
    // Connects to the postgres database because PostgreSQL does not drop the database a session is
    // connected to. The result is ignored, so it may also be called after a Load that failed
    // before the database existed.
    void Drop(const QString& Db) {
        Script({QStringLiteral("psql"), FDir, QStringLiteral("postgres"),
                QStringLiteral("DROP DATABASE ") + Db},
               nullptr);
    }
    // The alias has the same name as in the local files, so the layer's worker runs unchanged and
    // only the alias decides where the table is. Host is the folder of the server's socket. The
    // three-argument arg() fills the places in one pass, so a percent sign in the path is not
    // taken for a marker.
    QString Aliases(const QString& Db) const {
        return QStringLiteral(
                   "[DBDEMOS]\nDriver=PostgreSQL\nHost=%1\nPort=%2\nDatabase=%3\n"
                   "User=custlist\n")
            .arg(FDir, FPort, Db);
    }
    // The server's socket file, for a relay to forward to.
    QString Socket() const { return FDir + QStringLiteral("/.s.PGSQL.") + FPort; }
    // Goes to the "pq" worker as its --database value, in place of a file.
    QString ConnectionString(const QString& Db) const {
        return QStringLiteral("host=%1 port=%2 dbname=%3 user=custlist").arg(FDir, FPort, Db);
    }

private:
    // The cluster's folder, and the sign that there is a cluster to stop; empty until the script's
    // "start" has succeeded.
    QString FDir;
    QString FPort;  // names the socket in FDir: chosen free by the cluster script

    // Returns false so that Load can report and fail in one statement.
    static bool Said(const QString& Why) {
        Say(QStringLiteral("  the server's table: %1").arg(Why.trimmed()));
        return false;
    }
    // Runs one command of the cluster script and returns its exit code, or -1 if it could not be
    // started, ran out of time or crashed. Callers need only compare with 0. Out may be null, and
    // it is written only when the script finished; it then holds stdout and stderr together.
    static int Script(const QStringList& Args, QString* Out) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral(PG_CLUSTER_SCRIPT)} + Args);
        if (!p.waitForFinished(10 * 60 * 1000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (Out) *Out = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

// One figure of the main table: its label, the key under which the workers print it, and the
// function that turns the raw microseconds, bytes or count into text.
struct Row {
    QString Figure;
    QString Key;
    QString (*Format)(double);
};

// Large values: each kind of post (LargeValuesWorker.cpp) in a worker of its own, on a fresh
// copy of a generated table of Rows records; the table of their figures.
QStringList LargeValueRows(const QString& Folder, int Rows, const Options& O) {
    // The generated base stays untouched while the workers change db, a copy made anew for each
    // kind. The path of the copy does not change, so one alias file serves the four runs.
    const QString base = QDir(Folder).filePath(QStringLiteral("large-base.sqlite"));
    const QString db = QDir(Folder).filePath(QStringLiteral("large.sqlite"));
    const QString aliases = QDir(Folder).filePath(QStringLiteral("large-aliases.ini"));
    GenerateCustomers(base, Rows);
    QFile ini(aliases);
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    ini.write(QStringLiteral("[DBDEMOS]\nPath=%1\n").arg(db).toUtf8());
    ini.close();
    // The total in the title is worked out in 64 bits: 200 posts of 524288 bytes are 104857600
    // bytes, and the shift by 20 makes that 100 MB.
    QStringList lines{
        QStringLiteral("Large values through the window's grid, %1 posts of %2 KB (%3 MB) in the "
                       "run's transaction, on %4 rows:")
            .arg(LargePosts)
            .arg(LargeValueBytes / 1024)
            .arg(qint64(LargePosts) * LargeValueBytes >> 20)
            .arg(Thousands(Rows)),
        QString(),
        QStringLiteral("| posts | RSS before, MB | peak RSS, MB | peak less before, MB | another "
                       "connection read the table up to, MB posted | and was shut out from, MB "
                       "posted |"),
        QStringLiteral("|---|---:|---:|---:|---:|---:|")};
    // Gathered apart from the figures because the verdicts form a second table, which can only
    // follow once the first is complete.
    QStringList verdicts;
    for (const char* kind : {"insert", "update", "delete", "mixed"}) {
        QFile::remove(db);
        // A rollback journal left by the previous worker must not stay: SQLite would find it
        // beside the new file of the same name and could play its old pages back into the fresh
        // copy.
        QFile::remove(db + QStringLiteral("-journal"));
        if (!QFile::copy(base, db)) return {};
        Stopwatch t;
        const auto f =
            RunWorker(QStringLiteral("large-") + QLatin1String(kind), db, aliases, Rows, O);
        Say(QStringLiteral("  large values, %1: %2 s")
                .arg(QLatin1String(kind))
                .arg(t.Us() / 1e6, 0, 'f', 1));
        // RunWorker has already said why; the other kinds are still measured, and this one is
        // missing from both tables.
        if (!f) continue;
        const double before = f->value(QStringLiteral("large_rss_before"));
        const double peak = f->value(QStringLiteral("large_rss_peak"));
        // A negative value is the worker's way of saying that the other connection was never shut
        // out.
        const double shut = f->value(QStringLiteral("large_shut_out_mb"));
        lines << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                     .arg(QLatin1String(kind), Mb(before), Mb(peak), Mb(peak - before))
                     .arg(f->value(QStringLiteral("large_read_mb")), 0, 'f', 1)
                     .arg(shut < 0 ? QStringLiteral("never") : QString::number(shut, 'f', 1));
        // The limit of 104 MB is compared in bytes, 104 * 1048576 = 109051904, with the unrounded
        // rise.
        verdicts << QStringLiteral("| peak RSS less RSS before, %1: at most %2 MB | %3 | %4 |")
                        .arg(QLatin1String(kind))
                        .arg(LargeValuesRiseMb)
                        .arg(Mb(peak - before))
                        .arg(peak - before <= LargeValuesRiseMb * 1048576.0
                                 ? QStringLiteral("met")
                                 : QStringLiteral("**missed**"));
    }
    // Frees the disk space at once; the temporary folder itself lives until Drive returns.
    QFile::remove(db);
    QFile::remove(base);
    return lines +
           QStringList{QString(), QStringLiteral("| target | measured | |"),
                       QStringLiteral("|---|---|---|")} +
           verdicts;
}

// Measures first and prints afterwards: results are collected per size and implementation, then
// written as tables and judged against the targets. A worker that fails leaves a gap and does not
// end the run. The return value is 1 only when a temporary folder or file cannot be made; a missed
// target still returns 0.
int Drive(const Options& O) {
    // Declared before the server, so it is destroyed after it: the cluster is stopped while the
    // files of the run still exist.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        Say(QStringLiteral("cannot make a temporary folder"));
        return 1;
    }
    // results[size][impl]
    QMap<int, QMap<QString, Figures>> results;
    ServerCluster server;
    // With --no-server the second operand is not evaluated, so no script is run at all.
    const bool onServer = O.Server && server.Start();
    if (O.LargeValuesOnly) {
        for (const QString& line : LargeValueRows(dir.path(), O.Sizes.first(), O)) Out(line);
        return 0;
    }
    for (int size : O.Sizes) {
        const QString db = dir.filePath(QStringLiteral("customers-%1.sqlite").arg(size));
        const QString aliases = dir.filePath(QStringLiteral("aliases-%1.ini").arg(size));
        Stopwatch gen;
        GenerateCustomers(db, size);
        QFile ini(aliases);
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        // The layer looks its table up through the alias DBDEMOS, here pointed at the generated
        // file by its full path.
        ini.write(QStringLiteral("[DBDEMOS]\nPath=%1\n").arg(db).toUtf8());
        ini.close();
        Say(QStringLiteral("%1 rows generated in %2 s (%3 MB)")
                .arg(Thousands(size))
                .arg(gen.Us() / 1e6, 0, 'f', 1)
                .arg(Mb(double(QFileInfo(db).size()))));
        // These names are passed to --worker as they stand, so each must be one that main knows.
        for (const char* impl : {"layer", "reader", "qt", "paged", "sqlite"}) {
            // The comparison needs the string_view: two plain char pointers would be compared by
            // address.
            if (!O.ScreenReader && impl == std::string_view("reader")) continue;
            Stopwatch t;
            // An entry is made only on success. A missing one later reads as "no value", which
            // prints a dash and is judged "not measured".
            if (auto f = RunWorker(QString::fromLatin1(impl), db, aliases, size, O))
                results[size][QString::fromLatin1(impl)] = *f;
            Say(QStringLiteral("  %1: %2 s")
                    .arg(QString::fromLatin1(impl))
                    .arg(t.Us() / 1e6, 0, 'f', 1));
        }
        // The server: the same table, by the layer through a server alias and by bare libpq.
        const QString serverDb = QStringLiteral("bench_%1").arg(size);
        // Relies on Sizes being sorted. With a single size both tests name the same table, and it
        // is measured once.
        if (onServer && (size == O.Sizes.first() || size == O.Sizes.last())) {
            Stopwatch load;
            if (server.Load(db, serverDb)) {
                Say(QStringLiteral("  copied to the server in %1 s")
                        .arg(load.Us() / 1e6, 0, 'f', 1));
                // A file of its own, so that the local alias file stays as the local runs used it.
                const QString serverAliases =
                    dir.filePath(QStringLiteral("server-aliases-%1.ini").arg(size));
                QFile sini(serverAliases);
                if (!sini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
                sini.write(server.Aliases(serverDb).toUtf8());
                sini.close();
                Stopwatch t;
                if (auto f = RunWorker(QStringLiteral("layer"), db, serverAliases, size, O))
                    results[size][QStringLiteral("server")] = *f;
                Say(QStringLiteral("  layer on the server: %1 s").arg(t.Us() / 1e6, 0, 'f', 1));
                Stopwatch p;
                // The connection string stands where the other workers get a file. The alias file
                // is passed because RunWorker also derives the runtime folder from its place.
                if (auto f = RunWorker(QStringLiteral("pq"), server.ConnectionString(serverDb),
                                       aliases, size, O))
                    results[size][QStringLiteral("pq")] = *f;
                Say(QStringLiteral("  bare libpq: %1 s").arg(p.Us() / 1e6, 0, 'f', 1));
                // Teams are run on the smallest size only, so the targets for them further down
                // look their figures up there.
                if (size == O.Sizes.first()) {
                    // One window alone, then a team at once, on the same table: paced, then
                    // back to back.
                    Stopwatch w;
                    for (const int period : {TeamPeriodUs, 0})
                        for (const int team : {1, TeamSize}) {
                            server.Vacuum(serverDb);
                            const auto f = RunTeam(serverAliases, size, team, period, O);
                            if (!f) continue;
                            // With 50 windows and a period of 10000 this gives "team50_paced_",
                            // and with period 0 "team50_". The table below and the team targets
                            // spell these keys out with 1 and 50, so a change of TeamSize has to
                            // be carried over to them.
                            const QString key =
                                QStringLiteral("team%1_%2")
                                    .arg(team)
                                    .arg(period ? QStringLiteral("paced_") : QString());
                            // Makes the entry if the layer's own run on the server failed, so the
                            // team's figures are kept even then.
                            Figures& r = results[size][QStringLiteral("server")];
                            r.insert(key + QStringLiteral("post_us"), f->Median);
                            r.insert(key + QStringLiteral("slowest_us"), f->Slowest);
                            r.insert(key + QStringLiteral("busy_cpus"), f->BusyCpus);
                        }
                    Say(QStringLiteral("  %1 windows at once: %2 s")
                            .arg(TeamSize)
                            .arg(w.Us() / 1e6, 0, 'f', 1));
                }
                // The window through a relay of the worker's own, each round trip made longer.
                for (const int rtt : RelayRoundTrips) {
                    // The delay is given per direction, so a round trip of 80 ms is passed as 40.
                    // The lengths in RelayRoundTrips should stay even, since the halving drops a
                    // remainder.
                    Stopwatch r;
                    const auto f =
                        RunWorker(QStringLiteral("relay"), server.Socket(), serverAliases, size, O,
                                  {QStringLiteral("--delay"), QString::number(rtt / 2),
                                   QStringLiteral("--server-database"), serverDb});
                    if (f)
                        for (auto it = f->begin(); it != f->end(); ++it) {
                            // The worker prints the same keys at whatever delay it runs. Writing
                            // the round trip into them, "relay_open_us" to "relay20_open_us" at 20
                            // ms, keeps the three runs from overwriting one another in the one
                            // map.
                            QString key = it.key();
                            key.replace(QLatin1String("relay_"),
                                        QStringLiteral("relay%1_").arg(rtt));
                            results[size][QStringLiteral("server")].insert(key, it.value());
                        }
                    Say(QStringLiteral("  through a relay, %1 ms a round trip: %2 s")
                            .arg(rtt)
                            .arg(r.Us() / 1e6, 0, 'f', 1));
                }
            }
            // Outside the test of Load, so that a database left by a half-finished load goes too.
            server.Drop(serverDb);
        }
        // Removed before the next size is generated, so the large tables do not pile up on the
        // disk.
        QFile::remove(db);
    }
    const QStringList largeValues = LargeValueRows(dir.path(), O.Sizes.first(), O);
    QString startupHow, startupWhat;
    // Measured after the workers are done and before the report is printed, so neither competes
    // with it for the machine.
    const std::optional<double> startup = RunStartup(dir.path(), O, &startupHow, &startupWhat);

    // The one way the report reads a figure. It uses QMap::value rather than [], so asking for
    // something never measured adds no empty entry; a missing size, implementation or key gives
    // nullopt alike.
    auto value = [&](int Size, const QString& Impl, const QString& Key) -> std::optional<double> {
        const Figures& f = results.value(Size).value(Impl);
        if (!f.contains(Key)) return std::nullopt;
        return f.value(Key);
    };

    Out(QStringLiteral("Run of %1 on %2, %3 cores; median of %4 runs (posts: median of %5 in one "
                       "transaction).")
            .arg(QDate::currentDate().toString(Qt::ISODate), QSysInfo::prettyProductName())
            .arg(QThread::idealThreadCount())
            .arg(O.Runs)
            .arg(O.Posts));
    Out(QString());
    QString header = QStringLiteral("| figure | by |");
    QString rule = QStringLiteral("|---|---|");
    for (int size : O.Sizes) {
        header += QStringLiteral(" %1 rows |").arg(Thousands(size));
        rule += QStringLiteral("---:|");
    }
    Out(header);
    Out(rule);
    // Key is matched by its exact text against what the workers print. A key that no worker prints
    // raises no error and just shows as missing.
    const Row rows[] = {
        {QStringLiteral("open, ms"), QStringLiteral("open_us"), Ms},
        {QStringLiteral("open, data layer alone, ms"), QStringLiteral("data_open_us"), Ms},
        {QStringLiteral("jump, ms"), QStringLiteral("jump_us"), Ms},
        {QStringLiteral("first jump after the open, ms"), QStringLiteral("jump_first_us"), Ms},
        {QStringLiteral("jump, data layer alone, ms"), QStringLiteral("data_jump_us"), Ms},
        {QStringLiteral("first Ctrl+End after a fresh open, ms"), QStringLiteral("end_first_us"),
         Ms},
        {QStringLiteral("thumb dragged to the middle after a fresh open, ms"),
         QStringLiteral("drag_first_us"), Ms},
        {QStringLiteral("Ctrl+End to the last record's exact place, counted if need be, ms"),
         QStringLiteral("count_after_end_us"), Ms},
        {QStringLiteral("close, nothing posted, at the end, ms"), QStringLiteral("close_us"), Ms},
        {QStringLiteral("close after 10,000 spread posts, ms"), QStringLiteral("close_posts_us"),
         Ms},
        {QStringLiteral("pick, ms"), QStringLiteral("pick_us"), Ms},
        {QStringLiteral("paint with a 1 MB value, ms"), QStringLiteral("huge_paint_us"), Ms},
        {QStringLiteral("a key in the editor of a 1 MB value, ms"), QStringLiteral("huge_key_us"),
         Ms},
        {QStringLiteral("post, µs"), QStringLiteral("post_us"), UsText},
        {QStringLiteral("post, data layer alone, µs"), QStringLiteral("data_post_us"), UsText},
        {QStringLiteral("post, one window alone on the server, a post every 10 ms, µs"),
         QStringLiteral("team1_paced_post_us"), UsText},
        {QStringLiteral("post, each of 50 windows at once on the server, a post every 10 ms "
                        "(median), µs"),
         QStringLiteral("team50_paced_post_us"), UsText},
        {QStringLiteral("post, the slowest of 50 windows at once on the server, a post every "
                        "10 ms, µs"),
         QStringLiteral("team50_paced_slowest_us"), UsText},
        {QStringLiteral("busy CPUs of the machine, 50 windows at once, a post every 10 ms"),
         QStringLiteral("team50_paced_busy_cpus"), Cpus},
        {QStringLiteral("post, one window alone on the server, back to back, µs"),
         QStringLiteral("team1_post_us"), UsText},
        {QStringLiteral("post, each of 50 windows at once on the server, back to back (median), "
                        "µs"),
         QStringLiteral("team50_post_us"), UsText},
        {QStringLiteral("post, the slowest of 50 windows at once on the server, back to back, µs"),
         QStringLiteral("team50_slowest_us"), UsText},
        {QStringLiteral("busy CPUs of the machine, one window alone, back to back"),
         QStringLiteral("team1_busy_cpus"), Cpus},
        {QStringLiteral("busy CPUs of the machine, 50 windows at once, back to back"),
         QStringLiteral("team50_busy_cpus"), Cpus},
        {QStringLiteral("rollback of the posts, ms"), QStringLiteral("rollback_us"), Ms},
        {QStringLiteral("RSS after open, MB"), QStringLiteral("rss_open"), Mb},
        {QStringLiteral("RSS after jump, MB"), QStringLiteral("rss_jump"), Mb},
        {QStringLiteral("RSS after the end, MB"), QStringLiteral("rss_end"), Mb},
        {QStringLiteral("RSS after the middle, MB"), QStringLiteral("rss_middle"), Mb},
        {QStringLiteral("RSS after 10,000 posts, MB"), QStringLiteral("rss_posts"), Mb},
    };
    // One line per figure and implementation, with a cell per size.
    for (const Row& r : rows) {
        for (const char* implName : Implementations) {
            const QString impl = QString::fromLatin1(implName);
            bool any = false;
            QString line = QStringLiteral("| %1 | %2 |").arg(r.Figure, ImplementationLabel(impl));
            for (int size : O.Sizes) {
                const std::optional<double> v = value(size, impl, r.Key);
                // Remembers whether at least one size has the figure, which decides below whether
                // the line is printed.
                any = any || v.has_value();
                line += QStringLiteral(" %1 |").arg(v ? r.Format(*v) : QStringLiteral("–"));
            }
            // A line without values is normally dropped. For these keys the layer's line is
            // printed even when it holds only dashes, so that a figure the layer failed to deliver
            // stands out. A team's figure under --no-server, by contrast, vanishes from the table.
            const bool layerOnly = r.Key.startsWith(QLatin1String("data_")) ||
                                   r.Key == QLatin1String("pick_us") ||
                                   r.Key == QLatin1String("jump_first_us") ||
                                   r.Key.startsWith(QLatin1String("rss_")) ||
                                   r.Key.endsWith(QLatin1String("first_us")) ||
                                   r.Key.startsWith(QLatin1String("close")) ||
                                   r.Key.startsWith(QLatin1String("huge_"));
            if (any || (impl == QLatin1String("layer") && layerOnly)) Out(line);
        }
    }
    Out(QString());
    // An empty class name means that the probe gave no answer; the text is then the one for a bare
    // form and the time is a dash.
    Out(QStringLiteral("Start-up (the window from process start to its first painted %1, on the "
                       "sample, %2): %3 ms")
            .arg(startupWhat == QLatin1String("TForm1") || startupWhat.isEmpty()
                     ? QStringLiteral("form (no grid in it yet)")
                     : QStringLiteral("grid (%1)").arg(startupWhat),
                 startupHow, startup ? Ms(*startup) : QStringLiteral("–")));
    Out(QString());

    // The window through a relay: round trips of its connection and the time to the painted
    // grid, for each round trip's length.
    const struct {
        // The middle part of the key: "open" is looked up as relay20_open_trips and
        // relay20_open_us for a round trip of 20 ms.
        const char* Key;
        const char* Name;
        int Trips;  // allowed
        // Time allowed on top of the round trips themselves. Opening at 20 ms may take 4 * 20 + 50
        // = 130 ms.
        double SlackMs;
    } relayed[] = {{"open", "open (connect, the first page, the run begun)", 4, 50},
                   {"end", "Ctrl+End", 1, 16},
                   {"drag", "thumb drop", 1, 16},
                   {"page", "Page Down", 1, 16},
                   {"post", "an edit and its post", 2, 16},
                   {"close", "close (the rollback)", 1, 16}};
    QString relayHeader = QStringLiteral("| through a relay | rows |");
    QString relayRule = QStringLiteral("|---|---:|");
    for (const int rtt : RelayRoundTrips) {
        relayHeader += QStringLiteral(" %1 ms: round trips | ms |").arg(rtt);
        relayRule += QStringLiteral("---:|---:|");
    }
    // The lines are collected first and printed only if a count of trips turned up, so a run
    // without a server shows no empty table.
    bool relayMeasured = false;
    QStringList relayLines;
    for (const auto& a : relayed)
        for (int size : {O.Sizes.first(), O.Sizes.last()}) {
            QString line =
                QStringLiteral("| %1 | %2 |").arg(QString::fromLatin1(a.Name), Thousands(size));
            for (const int rtt : RelayRoundTrips) {
                const auto trips = value(size, QStringLiteral("server"),
                                         QStringLiteral("relay%1_%2_trips").arg(rtt).arg(a.Key));
                const auto us = value(size, QStringLiteral("server"),
                                      QStringLiteral("relay%1_%2_us").arg(rtt).arg(a.Key));
                relayMeasured = relayMeasured || trips.has_value();
                line += QStringLiteral(" %1 | %2 |")
                            .arg(trips ? QString::number(*trips) : QStringLiteral("–"),
                                 us ? Ms(*us) : QStringLiteral("–"));
            }
            relayLines << line;
            // When only one size was measured, first and last are the same, and the second pass
            // would repeat the line.
            if (size == O.Sizes.last()) break;
        }
    if (relayMeasured) {
        Out(relayHeader);
        Out(relayRule);
        for (const QString& line : relayLines) Out(line);
        Out(QString());
    }
    if (!largeValues.isEmpty()) {
        for (const QString& line : largeValues) Out(line);
        Out(QString());
    }

    // Targets, from the smallest and the largest size of this run.
    const int small = O.Sizes.first();
    // With a single size small and large are equal: the ratios between sizes come out as 1 and the
    // differences as 0, so those targets say nothing about growth.
    const int large = O.Sizes.last();
    Out(QStringLiteral("| target | measured | |"));
    Out(QStringLiteral("|---|---|---|"));
    // Three outcomes, so that a figure nobody measured is not counted as met or missed.
    auto verdict = [](std::optional<bool> Met) {
        return !Met   ? QStringLiteral("not measured")
               : *Met ? QStringLiteral("met")
                      : QStringLiteral("**missed**");
    };
    // Met is called only when Measured holds a value. Some of the tests passed in rely on this and
    // dereference other figures without checking them. It gets the raw figure, while Format serves
    // the display alone.
    auto target = [&](const QString& Name, std::optional<double> Measured,
                      QString (*Format)(double), auto Met) {
        Out(QStringLiteral("| %1 | %2 | %3 |")
                .arg(Name, Measured ? Format(*Measured) : QStringLiteral("–"),
                     verdict(Measured ? std::optional<bool>(Met(*Measured)) : std::nullopt)));
    };
    // A divided by B, or nothing if one is missing or B is not above zero. 6000 µs against 2000 µs
    // gives 3.0, which still meets "at most 3x".
    auto ratio = [&](const QString& KeyA, int SizeA, const QString& ImplA, const QString& KeyB,
                     int SizeB, const QString& ImplB) -> std::optional<double> {
        const auto a = value(SizeA, ImplA, KeyA), b = value(SizeB, ImplB, KeyB);
        if (!a || !b || *b <= 0) return std::nullopt;
        return *a / *b;
    };
    // The largest size less the smallest, for one implementation. It can be negative, which meets
    // an "at most" limit.
    auto difference = [&](const QString& Key,
                          const QString& Impl = QStringLiteral("layer")) -> std::optional<double> {
        const auto a = value(large, Impl, Key), b = value(small, Impl, Key);
        if (!a || !b) return std::nullopt;
        return *a - *b;
    };
    const QString layer = QStringLiteral("layer"), qt = QStringLiteral("qt"),
                  paged = QStringLiteral("paged"), sqlite = QStringLiteral("sqlite");
    const QString sizes = QStringLiteral("%1 / %2 rows").arg(Thousands(large), Thousands(small));
    target(QStringLiteral("open, %1: at most 3x").arg(sizes),
           ratio(QStringLiteral("open_us"), large, layer, QStringLiteral("open_us"), small, layer),
           Ratio, [](double r) { return r <= 3.0; });
    target(QStringLiteral("jump, %1: at most 3x").arg(sizes),
           ratio(QStringLiteral("jump_us"), large, layer, QStringLiteral("jump_us"), small, layer),
           Ratio, [](double r) { return r <= 3.0; });
    target(QStringLiteral("RSS after open, %1 rows less %2 rows: at most 32 MB")
               .arg(Thousands(large), Thousands(small)),
           difference(QStringLiteral("rss_open")), Mb,
           [](double d) { return d <= 32.0 * 1048576; });
    target(QStringLiteral("RSS after jump, %1 rows less %2 rows: at most 32 MB")
               .arg(Thousands(large), Thousands(small)),
           difference(QStringLiteral("rss_jump")), Mb,
           [](double d) { return d <= 32.0 * 1048576; });
    // The other way round than the targets above: the baseline is divided by the layer, so a
    // larger ratio is better and the limit is a minimum.
    target(
        QStringLiteral("jump at %1 rows, Qt baseline / layer: at least 20x").arg(Thousands(large)),
        ratio(QStringLiteral("jump_us"), large, qt, QStringLiteral("jump_us"), large, layer), Ratio,
        [](double r) { return r >= 20.0; });
    // Compared within each size, layer against SQLite, not between sizes.
    for (int size : O.Sizes)
        target(
            QStringLiteral("post at %1 rows, layer / bare SQLite update: at most 3x")
                .arg(Thousands(size)),
            ratio(QStringLiteral("post_us"), size, layer, QStringLiteral("post_us"), size, sqlite),
            Ratio, [](double r) { return r <= 3.0; });
    // At the largest size: within 16 ms or 1.5x of the bare floor, whichever is larger.
    const struct {
        const char* Key;
        const char* Name;
    } floors[] = {
        {"end_first_us", "first Ctrl+End"},
        {"drag_first_us", "thumb drag to the middle"},
        {"close_us", "close, nothing posted"},
        {"close_posts_us", "close after 10,000 posts"},
    };
    for (const auto& f : floors) {
        const QString key = QString::fromLatin1(f.Key);
        // The floor is the figure of the bare SQLite worker for the same action.
        const auto floor = value(large, sqlite, key);
        // In microseconds. A floor of 8000 gives 12000, so the 16000 applies; a floor of 20000
        // gives 30000. Without a floor the layer is still judged, against 16 ms alone.
        const double bound = qMax(16000.0, floor ? 1.5 * *floor : 16000.0);
        target(QStringLiteral("%1 at %2 rows: within %3 ms (16 ms or 1.5x the bare floor)")
                   .arg(QString::fromLatin1(f.Name), Thousands(large), Ms(bound)),
               value(large, layer, key), Ms, [bound](double us) { return us <= bound; });
    }
    target(QStringLiteral("first Ctrl+End at %1 rows, Qt paged model / layer: at least 10x")
               .arg(Thousands(large)),
           ratio(QStringLiteral("end_first_us"), large, paged, QStringLiteral("end_first_us"),
                 large, layer),
           Ratio, [](double r) { return r >= 10.0; });
    // Opening and jumping are judged a second time here, by a tighter limit: a ratio of 2.5 meets
    // the 3x above and misses this one.
    for (const char* key : {"open_us", "jump_us", "drag_first_us", "end_first_us"})
        target(
            QStringLiteral("%1, %2: at most 2x").arg(QString::fromLatin1(key), sizes),
            ratio(QString::fromLatin1(key), large, layer, QString::fromLatin1(key), small, layer),
            Ratio, [](double r) { return r <= 2.0; });
    for (const char* key : {"rss_end", "rss_middle", "rss_posts"})
        target(QStringLiteral("%1, %2 rows less %3 rows: at most 16 MB")
                   .arg(QString::fromLatin1(key), Thousands(large), Thousands(small)),
               difference(QString::fromLatin1(key)), Mb,
               [](double d) { return d <= 16.0 * 1048576; });
    // The key of the server's figures in results. The trailing underscore keeps the name apart
    // from the flag onServer above.
    const QString onServer_ = QStringLiteral("server");
    const QString pq = QStringLiteral("pq");
    target(QStringLiteral("open on the server, %1: at most 3x").arg(sizes),
           ratio(QStringLiteral("open_us"), large, onServer_, QStringLiteral("open_us"), small,
                 onServer_),
           Ratio, [](double r) { return r <= 3.0; });
    target(QStringLiteral("jump on the server, %1: at most 3x").arg(sizes),
           ratio(QStringLiteral("jump_us"), large, onServer_, QStringLiteral("jump_us"), small,
                 onServer_),
           Ratio, [](double r) { return r <= 3.0; });
    for (const char* key : {"open_us", "jump_us", "drag_first_us", "end_first_us"})
        target(
            QStringLiteral("%1 on the server, %2: at most 2x").arg(QString::fromLatin1(key), sizes),
            ratio(QString::fromLatin1(key), large, onServer_, QString::fromLatin1(key), small,
                  onServer_),
            Ratio, [](double r) { return r <= 2.0; });
    // Much tighter than the 16 MB allowed for the same two figures on the local file.
    for (const char* key : {"rss_end", "rss_middle"})
        target(QStringLiteral("%1 on the server, %2 rows less %3 rows: at most 2 MB")
                   .arg(QString::fromLatin1(key), Thousands(large), Thousands(small)),
               difference(QString::fromLatin1(key), onServer_), Mb,
               [](double d) { return d <= 2.0 * 1048576; });
    for (int size : {small, large})
        target(
            QStringLiteral("post on the server at %1 rows, layer / bare libpq update: at most "
                           "3x")
                .arg(Thousands(size)),
            ratio(QStringLiteral("post_us"), size, onServer_, QStringLiteral("post_us"), size, pq),
            Ratio, [](double r) { return r <= 3.0; });
    // The numerator is the median post of the slowest window among 50, the denominator that of the
    // same work done by one window at the same pace, so the ratio shows what the company of the
    // others costs.
    target(QStringLiteral("post with %1 windows at once on the server at %2 rows, each a post "
                          "every %3 ms at a phase of its own, the slowest window / one alone at "
                          "that pace: at most 2x")
               .arg(TeamSize)
               .arg(Thousands(small))
               .arg(TeamPeriodUs / 1000),
           ratio(QStringLiteral("team50_paced_slowest_us"), small, onServer_,
                 QStringLiteral("team1_paced_post_us"), small, onServer_),
           Ratio, [](double r) { return r <= 2.0; });
    // Back to back, the windows and their server backends want a CPU each: past the machine's
    // cores they take turns, which is the machine's limit, not the program's.
    if (const auto r = ratio(QStringLiteral("team50_slowest_us"), small, onServer_,
                             QStringLiteral("team1_post_us"), small, onServer_))
        Out(QStringLiteral("| post with %1 windows at once on the server at %2 rows, back to back "
                           "(%1 windows and their server backends on %3 cores), the slowest "
                           "window / one alone | %4 | saturation, no target |")
                .arg(TeamSize)
                .arg(Thousands(small))
                .arg(QThread::idealThreadCount())
                .arg(Ratio(*r)));
    // The only strict limit among the 16 ms ones: exactly 16000 µs does not pass.
    for (int size : O.Sizes)
        target(QStringLiteral("pick at %1 rows: under 16 ms").arg(Thousands(size)),
               value(size, layer, QStringLiteral("pick_us")), Ms,
               [](double us) { return us < 16000.0; });
    target(QStringLiteral("paint with a 1 MB value at %1 rows: within 16 ms").arg(Thousands(small)),
           value(small, layer, QStringLiteral("huge_paint_us")), Ms,
           [](double us) { return us <= 16000.0; });
    for (const auto& a : relayed)
        for (const int rtt : RelayRoundTrips) {
            const QString key = QStringLiteral("relay%1_%2_").arg(rtt).arg(a.Key);
            const auto trips = value(large, QStringLiteral("server"), key + QLatin1String("trips"));
            const auto us = value(large, QStringLiteral("server"), key + QLatin1String("us"));
            // An edit with its post at 80 ms may take (2 * 80 + 16) * 1000 = 176000 µs. At 0 ms
            // only the slack is left.
            const double bound = (a.Trips * rtt + a.SlackMs) * 1000;
            // The line shows the time, but the verdict also needs the count of round trips. It can
            // therefore read "missed" beside a time within the limit, and it does so as well when
            // the time is there and the count is not.
            target(QStringLiteral("%1 at %2 rows through a relay of %3 ms: %4 round trips at "
                                  "most, within %5 ms")
                       .arg(QString::fromLatin1(a.Name), Thousands(large))
                       .arg(rtt)
                       .arg(a.Trips)
                       .arg(Ms(bound)),
                   us, Ms, [&](double Us) { return trips && *trips <= a.Trips && Us <= bound; });
        }
    target(QStringLiteral("a key in the editor of a 1 MB value at %1 rows: within 16 ms")
               .arg(Thousands(small)),
           value(small, layer, QStringLiteral("huge_key_us")), Ms,
           [](double us) { return us <= 16000.0; });
    // A screen reader listening costs nothing that grows with the table: at the largest size
    // each figure is within noise of the layer's own (a tenth, or a millisecond; 2 MB).
    const QString reader = QStringLiteral("reader");
    // The remaining targets need the second run with the listener, so without --screen-reader the
    // report ends here.
    if (!O.ScreenReader) return 0;
    for (const char* key : {"open_us", "jump_us", "end_first_us", "drag_first_us", "close_us",
                            "pick_us", "post_us"}) {
        const auto with = value(large, reader, QString::fromLatin1(key));
        const auto without = value(large, layer, QString::fromLatin1(key));
        // The ratio has a value only if both figures exist, so the test may dereference them. The
        // allowance of 1 ms covers short actions: 1400 µs against 900 is 1.56x, yet only 500 µs
        // more, and is met.
        target(
            QStringLiteral("%1 at %2 rows, a screen reader listening / not: at most 1.1x or "
                           "1 ms more")
                .arg(QString::fromLatin1(key), Thousands(large)),
            ratio(QString::fromLatin1(key), large, reader, QString::fromLatin1(key), large, layer),
            Ratio, [&](double r) { return r <= 1.1 || *with - *without <= 1000.0; });
    }
    for (const char* key : {"rss_open", "rss_jump", "rss_end", "rss_middle"}) {
        const auto with = value(large, reader, QString::fromLatin1(key));
        const auto without = value(large, layer, QString::fromLatin1(key));
        // Stays empty unless both runs gave the figure, and the target is then "not measured".
        // Less memory with the listener than without counts as met.
        std::optional<double> more;
        if (with && without) more = *with - *without;
        target(QStringLiteral("%1 at %2 rows, a screen reader listening less not: at most 2 MB")
                   .arg(QString::fromLatin1(key), Thousands(large)),
               more, Mb, [](double d) { return d <= 2.0 * 1048576; });
    }
    return 0;
}

// Parses a count from the command line or ends the program with status 64 and a message naming
// What. An absent required option arrives as an empty string, fails to parse and ends here too, as
// does a number too large for int.
int Positive(const QString& Text, const char* What) {
    bool ok = false;
    const int n = Text.toInt(&ok);
    if (!ok || n <= 0) {
        Say(QStringLiteral("custlist_bench: %1 must be a positive number, not \"%2\"")
                .arg(QString::fromLatin1(What), Text));
        std::exit(64);
    }
    return n;
}

}  // namespace
}  // namespace bench

// One program in three roles, tested in this order: a worker that measures one implementation, a
// generator of a single table, and otherwise the driver, which starts the workers.
int main(int argc, char** argv) {
    using namespace bench;
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    // Takes the argument after the first occurrence of Name, whatever it looks like: "--runs
    // --posts" yields "--posts", which Positive then refuses. Names that are never asked for are
    // passed over without a message.
    auto option = [&](const QString& Name) -> std::optional<QString> {
        const qsizetype i = args.indexOf(Name);
        if (i < 0) return std::nullopt;
        if (i + 1 >= args.size()) {
            Say(QStringLiteral("custlist_bench: %1 needs a value").arg(Name));
            std::exit(64);
        }
        return args.at(i + 1);
    };

    // Decided before an application object exists, because a process may have only one and the
    // workers differ in which they need and who makes it.
    if (const auto worker = option(QStringLiteral("--worker"))) {
        WorkerArgs a;
        a.Database = option(QStringLiteral("--database")).value_or(QString());
        // The one count without a default: a worker has to be told how many rows its table holds.
        a.Rows = Positive(option(QStringLiteral("--rows")).value_or(QString()), "--rows");
        a.Runs = Positive(option(QStringLiteral("--runs")).value_or(QStringLiteral("5")), "--runs");
        a.Posts =
            Positive(option(QStringLiteral("--posts")).value_or(QStringLiteral("1000")), "--posts");
        a.PostsOnly = args.contains(QStringLiteral("--posts-only"));
        // Unlike the counts above, 0 is allowed here, and text that is no number also becomes 0,
        // which means posting back to back.
        a.PeriodUs = option(QStringLiteral("--period-us")).value_or(QStringLiteral("0")).toInt();
        a.PhaseUs = option(QStringLiteral("--phase-us")).value_or(QStringLiteral("0")).toInt();
        // The layer's workers make their application.
        if (*worker == QLatin1String("layer")) return RunLayerWorker(a);
        if (*worker == QLatin1String("reader")) return RunLayerWorker(a, true);
        if (*worker == QLatin1String("sqlite")) return RunSqliteWorker(a);
        // Covers the four kinds at once: "large-" is six characters, so "large-insert" passes on
        // "insert".
        if (worker->startsWith(QLatin1String("large-")))
            return RunLargeValuesWorker(a, worker->mid(6));
        if (*worker == QLatin1String("pq")) return RunPqWorker(a);
        if (*worker == QLatin1String("relay")) {
            a.Delay = option(QStringLiteral("--delay")).value_or(QStringLiteral("0")).toInt();
            a.ServerDatabase = option(QStringLiteral("--server-database")).value_or(QString());
            return RunRelayWorker(a);  // makes its application
        }
        // --instance tells the windows of a team apart and may be 0, so it is not put through
        // Positive.
        if (*worker == QLatin1String("team")) {
            QApplication app(argc, argv);
            return RunTeamWorker(
                a, option(QStringLiteral("--instance")).value_or(QStringLiteral("0")).toInt(),
                Positive(option(QStringLiteral("--team")).value_or(QStringLiteral("1")), "--team"));
        }
        if (*worker == QLatin1String("qt") || *worker == QLatin1String("paged")) {
            QApplication app(argc, argv);
            return *worker == QLatin1String("qt") ? RunQtWorker(a) : RunPagedModelWorker(a);
        }
        // Drive would see this as a failed worker: RunWorker takes the nonzero status and repeats
        // the message.
        Say(QStringLiteral("custlist_bench: unknown worker %1").arg(*worker));
        return 64;
    }

    // The driver shows no window and needs the object only for the path of its own program and for
    // running processes.
    QCoreApplication app(argc, argv);
    // For a profiler: a table to run a worker on by hand.
    if (const auto file = option(QStringLiteral("--generate"))) {
        GenerateCustomers(*file,
                          Positive(option(QStringLiteral("--rows")).value_or(QString()), "--rows"));
        return 0;
    }
    Options o;
    if (const auto sizes = option(QStringLiteral("--sizes"))) {
        // The given list replaces the defaults. Empty parts are skipped, so "1000,,5000" names two
        // sizes, and a list of nothing but commas falls back to 1000, as Drive calls first() and
        // last() without a check.
        o.Sizes.clear();
        for (const QString& s : sizes->split(QLatin1Char(','), Qt::SkipEmptyParts))
            o.Sizes << Positive(s, "a size");
        // The order on the command line does not matter: "100000,1000" is measured and reported
        // from the smaller table up.
        std::sort(o.Sizes.begin(), o.Sizes.end());
        if (o.Sizes.isEmpty()) o.Sizes << 1000;
    }
    if (const auto v = option(QStringLiteral("--runs"))) o.Runs = Positive(*v, "--runs");
    if (const auto v = option(QStringLiteral("--posts"))) o.Posts = Positive(*v, "--posts");
    if (const auto v = option(QStringLiteral("--startup-runs")))
        o.StartupRuns = Positive(*v, "--startup-runs");
    if (const auto v = option(QStringLiteral("--display"))) o.Display = *v;
    if (args.contains(QStringLiteral("--no-server"))) o.Server = false;
    if (args.contains(QStringLiteral("--screen-reader"))) o.ScreenReader = true;
    if (args.contains(QStringLiteral("--large-values-only"))) o.LargeValuesOnly = true;
    return Drive(o);
}
