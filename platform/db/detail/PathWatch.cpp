#include "PathWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <mutex>
#include <vector>

namespace detail {

struct PathWatch::Entry {
    // Each watch and the name in that folder that leads to the file; empty for the file.
    std::vector<std::pair<int, QByteArray>> Watches;
    bool Changed = false;
    bool Blind = false;  // a folder on the way went: the watches can no longer tell
};

namespace {

constexpr uint32_t FileEvents = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_MASK_ADD;
constexpr uint32_t FolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_MASK_ADD;

// The process's one inotify descriptor and the entries that hear of its events. Watches stay
// for as long as the process: the same file or folder watched twice has one watch, which two
// entries may share.
class Watcher {
public:
    static Watcher& Instance() {
        static Watcher watcher;
        return watcher;
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    int Add(const QString& Path, uint32_t Mask) {
        if (FFd < 0) return -1;
        return inotify_add_watch(FFd, QFile::encodeName(Path).constData(), Mask);
    }
    void Register(PathWatch::Entry* E) {
        std::lock_guard lock(FMutex);
        FEntries.push_back(E);
    }
    void Unregister(PathWatch::Entry* E) {
        std::lock_guard lock(FMutex);
        std::erase(FEntries, E);
    }
    // Reads every event queued and tells the entries they concern.
    void Drain() {
        std::lock_guard lock(FMutex);
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = read(FFd, buffer, sizeof buffer);
            if (got <= 0) return;  // nothing more (EAGAIN), or the descriptor failed
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                Hear(*event);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    std::mutex FMutex;
    std::vector<PathWatch::Entry*> FEntries;

    Watcher() = default;
    ~Watcher() {
        if (FFd >= 0) close(FFd);
    }

    void Hear(const inotify_event& Event) {
        const QByteArray name = Event.len ? QByteArray(Event.name) : QByteArray();
        for (PathWatch::Entry* e : FEntries) {
            if (Event.mask & IN_Q_OVERFLOW) e->Changed = true;  // events were lost
            for (const auto& [wd, leadsTo] : e->Watches) {
                if (wd != Event.wd) continue;
                if (leadsTo.isEmpty()) {
                    e->Changed = true;  // the file itself
                } else if (Event.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                    e->Changed = e->Blind = true;
                } else if (name == leadsTo) {
                    e->Changed = true;
                }
            }
        }
    }
};

}  // namespace

PathWatch::PathWatch(const QString& Path) {
    const QFileInfo info(Path);
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    if (!info.isAbsolute() || info.canonicalFilePath() != path) return;  // looked up each time
    Watcher& watcher = Watcher::Instance();
    auto entry = std::make_unique<Entry>();
    const int file = watcher.Add(path, FileEvents);
    if (file < 0) return;
    entry->Watches.emplace_back(file, QByteArray());
    for (QString at = path; at != QLatin1String("/");) {
        const QFileInfo step(at);
        const QString folder = step.path();
        const int wd = watcher.Add(folder, FolderEvents);
        if (wd < 0) return;
        entry->Watches.emplace_back(wd, QFile::encodeName(step.fileName()));
        at = folder;
    }
    watcher.Register(entry.get());
    FEntry = std::move(entry);
}

PathWatch::~PathWatch() {
    if (FEntry) Watcher::Instance().Unregister(FEntry.get());
}

bool PathWatch::MayHaveChanged() {
    if (!FEntry) return true;
    Watcher::Instance().Drain();
    const bool changed = FEntry->Changed || FEntry->Blind;
    FEntry->Changed = false;
    return changed;
}

}  // namespace detail
