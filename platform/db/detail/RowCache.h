#pragma once
// The rows a cursor keeps once read, bounded by their number and by the size of their values, so
// that rows of large values read (a post reads its row back) do not pile up in memory: past
// either bound every row kept is forgotten. A row larger than the size bound is still kept,
// alone. A reference a lookup or an insertion returns holds until the next insertion.

#include <QHash>

#include "Cursor.h"

namespace detail {

// What a row's values take in memory, about: the characters or bytes of text and binary values.
qsizetype RowBytes(const Row& R);

template <typename Key>
class RowCache {
public:
    static constexpr int RowLimit = 512;
    static constexpr qsizetype ByteLimit = qsizetype(16) << 20;

    const Row* Find(const Key& K) const {
        auto it = FRows.constFind(K);
        return it == FRows.constEnd() ? nullptr : &*it;
    }
    bool Contains(const Key& K) const { return FRows.contains(K); }
    const Row& Insert(const Key& K, Row R) {
        Remove(K);
        const qsizetype bytes = RowBytes(R);
        if (FRows.size() >= RowLimit || FBytes + bytes > ByteLimit) Clear();
        FBytes += bytes;
        return *FRows.insert(K, std::move(R));
    }
    void Remove(const Key& K) {
        auto it = FRows.find(K);
        if (it == FRows.end()) return;
        FBytes -= RowBytes(*it);
        FRows.erase(it);
    }
    void Clear() {
        FRows.clear();
        FBytes = 0;
    }
    qsizetype Bytes() const { return FBytes; }

private:
    QHash<Key, Row> FRows;
    qsizetype FBytes = 0;
};

}  // namespace detail
