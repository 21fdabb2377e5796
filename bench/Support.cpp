/*
 * Gives the benchmark workers a monotonic clock, a memory reading, medians and "key value" output,
 * and ends the process with code 2 on failure.
 */
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Bench.h"

namespace bench {

qint64 MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The second field of statm counts resident pages, so it is multiplied by the page size; -1 means
// it could not be read.
qint64 ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    if (parts.size() < 2) return -1;
    return parts.at(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

double Median(std::vector<double> Values) {
    if (Values.empty()) return 0;
    const size_t mid = Values.size() / 2;
    std::nth_element(Values.begin(), Values.begin() + mid, Values.end());
    double m = Values[mid];
    // nth_element leaves nothing larger before mid, so an even count averages that part's maximum
    // with Values[mid]: 1, 2, 3, 10 gives (2 + 3) / 2 = 2.5.
    if (Values.size() % 2 == 0)
        m = (m + *std::max_element(Values.begin(), Values.begin() + mid)) / 2;
    return m;
}

void Report(const char* Key, double Value) {
    std::printf("%s %.3f\n", Key, Value);
    std::fflush(stdout);
}

void ReportMedian(const char* Key, const std::vector<double>& Values) {
    Report(Key, Median(Values));
}

void Fail(const QString& Message) {
    std::fprintf(stderr, "bench worker: %s\n", qPrintable(Message));
    std::exit(2);
}

}  // namespace bench
