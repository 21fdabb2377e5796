/*
 * Builds the whole string list interface on the few primitives a descendant supplies, and adds the
 * list that keeps its strings in memory. Bulk edits run between BeginUpdate and EndUpdate, so the
 * Changed calls nested in them stay silent and OnChange fires once, when the outermost pair
 * closes.
 */
#include "Strings.h"

#include "LayerText.h"

TStrings::TStrings() = default;

int TStrings::Add(const QString& S) {
    int index = GetCount();
    Insert(index, S);
    return index;
}

void TStrings::AddStrings(const QStringList& List) {
    BeginUpdate();
    for (const QString& s : List) Add(s);
    EndUpdate();
}

int TStrings::IndexOf(const QString& S) const {
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (Get(i).compare(S, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TStrings::Text() const {
    QString result;
    for (int i = 0, n = GetCount(); i < n; ++i) result += Get(i) + QLatin1Char('\n');
    return result;
}

void TStrings::SetText(const QString& Value) {
    QString text = Value;
    // The pair goes first; replacing lone carriage returns before it would make two breaks of each
    // "\r\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A closing line break leaves an extra empty entry: "a\nb\n" splits into a, b and "". Empty
    // text gives no lines, "\n" gives one empty line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    SetStringList(lines);
}

QStringList TStrings::ToStringList() const {
    QStringList list;
    for (int i = 0, n = GetCount(); i < n; ++i) list.append(Get(i));
    return list;
}

void TStrings::SetStringList(const QStringList& List) {
    BeginUpdate();
    Clear();
    for (const QString& s : List) Add(s);
    EndUpdate();
}

void TStrings::BeginUpdate() {
    if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
    // An unmatched EndUpdate is ignored, so the count stays at zero or above.
    if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool Updating) {
    if (!Updating) Changed();
}

void TStrings::Changed() {
    if (FUpdateCount == 0) FOnChange(this);
}

void TStrings::Put(int Index, const QString& S) {
    BeginUpdate();
    Delete(Index);
    Insert(Index, S);
    EndUpdate();
}

void TStrings::Assign(TPersistent* Source) {
    if (auto* other = qobject_cast<TStrings*>(Source)) {
        // The strings are gathered before the Clear, so a list can be assigned to itself.
        SetStringList(other->ToStringList());
        return;
    }
    TPersistent::Assign(Source);
}

void TStrings::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index >= Limit)
        throw EListError(LAYER_TEXT("List index out of bounds (%1).").arg(Index));
}

TStringList::TStringList() = default;

QString TStringList::Get(int Index) const {
    CheckIndex(Index, int(FList.size()));
    return FList.at(Index);
}

void TStringList::Insert(int Index, const QString& S) {
    // The limit is one past the last index, so inserting at the count appends.
    CheckIndex(Index, int(FList.size()) + 1);
    FList.insert(Index, S);
    Changed();
}

void TStringList::Delete(int Index) {
    CheckIndex(Index, int(FList.size()));
    FList.removeAt(Index);
    Changed();
}

void TStringList::Clear() {
    if (FList.isEmpty()) return;
    FList.clear();
    Changed();
}

void TStringList::Put(int Index, const QString& S) {
    CheckIndex(Index, int(FList.size()));
    FList[Index] = S;
    Changed();
}
