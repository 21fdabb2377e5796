// Replays fuzz inputs without libFuzzer: every file named, or found in a folder named, on the
// command line goes once through the fuzz target's entry function. Fails when there is nothing
// to replay, so that a missing corpus cannot pass unnoticed. --rounds=N replays them N times in
// one process (the names printed only in the first round), to watch the reader's memory over a
// long run without libFuzzer and the sanitizers:
//   heaptrack fuzz_component_reader_replay --rounds=200 build-fuzz/corpus

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

int main(int argc, char** argv) {
    QStringList files;
    int rounds = 1;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--rounds="))) {
            rounds = qMax(1, arg.mid(9).toInt());
            continue;
        }
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) files.append(it.next());
        } else {
            files.append(arg);
        }
    }
    files.sort();
    for (int round = 0; round < rounds; ++round)
        for (const QString& name : std::as_const(files)) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            if (round == 0) {
                std::printf("%s (%lld bytes)\n", qPrintable(name),
                            static_cast<long long>(bytes.size()));
                std::fflush(stdout);  // the last name printed is the input that failed
            }
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   size_t(bytes.size()));
        }
    std::printf("replayed %lld inputs %d times\n", static_cast<long long>(files.size()), rounds);
    return files.isEmpty() ? 1 : 0;
}
