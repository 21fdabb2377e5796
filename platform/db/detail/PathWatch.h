#pragma once
// Whether anything has happened to the path of an open file, told without looking at the path:
// inotify watches on the file and on every folder on the way to it, in one descriptor of the
// process, read without waiting. Reading it costs less than looking the path up, which an edit
// would otherwise do every time (SqliteConnection::CheckFile).
//
// Where the watches cannot be made (no inotify, a limit reached, a relative path, a symbolic
// link on the way) it always says that something may have happened, and the caller looks at
// the path itself. A file system mounted over a folder on the way is not heard of.

#include <QString>
#include <memory>

namespace detail {

class PathWatch {
public:
    explicit PathWatch(const QString& Path);
    ~PathWatch();
    PathWatch(const PathWatch&) = delete;
    PathWatch& operator=(const PathWatch&) = delete;

    // Whether the path may lead elsewhere, or nowhere, since the watch began or since the last
    // call: the file or a folder on the way was renamed, removed or replaced, something was
    // made, moved or removed under one of their names, or the file's links changed.
    bool MayHaveChanged();

    struct Entry;

private:
    std::unique_ptr<Entry> FEntry;
};

}  // namespace detail
