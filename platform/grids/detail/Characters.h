#pragma once
// Characters as a database counts them in a column's declared size: code points, a surrogate
// pair being one character, not two UTF-16 units.

#include <QString>
#include <QStringView>

namespace detail {

inline qsizetype CharacterCount(QStringView Text) {
    qsizetype pairs = 0;
    for (qsizetype i = 1; i < Text.size(); ++i)
        if (Text.at(i).isLowSurrogate() && Text.at(i - 1).isHighSurrogate()) ++pairs;
    return Text.size() - pairs;
}

// The first Count characters of Text, a surrogate pair kept or cut whole.
inline QStringView LeftCharacters(QStringView Text, qsizetype Count) {
    qsizetype units = 0;
    for (qsizetype n = 0; n < Count && units < Text.size(); ++n) {
        const bool pair = Text.at(units).isHighSurrogate() && units + 1 < Text.size() &&
                          Text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return Text.left(units);
}

// Calls Each with every character of Text (one UTF-16 unit, or a surrogate pair).
template <typename F>
void ForEachCharacter(QStringView Text, F&& Each) {
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const bool pair =
            Text.at(i).isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate();
        Each(Text.mid(i, pair ? 2 : 1));
        if (pair) ++i;
    }
}

}  // namespace detail
