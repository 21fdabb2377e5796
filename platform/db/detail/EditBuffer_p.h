#pragma once
// The record a dataset edits or inserts: a value for every field, and which of them were set
// since the edit began. A dataset holds one, empty while it browses.

#include <QVariant>
#include <QVector>

namespace detail {

class EditBuffer {
public:
    // Begins an edit with the record's values (nulls for a new record), none set yet.
    void Begin(QVector<QVariant> Values) {
        FValues = std::move(Values);
        FChanged = QVector<bool>(FValues.size(), false);
    }
    // Ends it, posted or cancelled.
    void End() {
        FValues.clear();
        FChanged.clear();
    }
    // Sets a field's value; false when the record has no such column (no edit under way).
    bool Set(int Column, const QVariant& Value) {
        if (Column < 0 || Column >= FValues.size()) return false;
        FValues[Column] = Value;
        FChanged[Column] = true;
        return true;
    }
    QVariant Value(int Column) const { return FValues.value(Column); }
    const QVector<QVariant>& Values() const { return FValues; }
    const QVector<bool>& Changed() const { return FChanged; }
    // Whether any value was set: what a post writes.
    bool Modified() const { return FChanged.contains(true); }

private:
    QVector<QVariant> FValues;
    QVector<bool> FChanged;  // one for each value
};

}  // namespace detail
