#pragma once
// Text metrics the Win32 way, shared by the font and the canvas.
//
// Qt takes a font's ascent and descent from the OS/2 "typo" values when the font asks for it
// (Tahoma does: at 11 pixels Qt gives 9 + 2), while the program's layout is measured the Win32
// way, from the OS/2 "win" values (Tahoma at 11 pixels: 11 + 2 = 13). The canvas measures and
// places text with these, so that entry heights and text positions come out as designed.

#include <QFont>

namespace detail {

struct TTextMetric {
    int Ascent = 0;   // baseline below the top of the text cell
    int Descent = 0;  // below the baseline
    int Height() const { return Ascent + Descent; }
};

// The metrics of the font's primary face (QFontMetrics' when the face has no OS/2 table).
TTextMetric TextMetric(const QFont& Font);

// The baseline of one line of text centred in a cell Height high, from the cell's top: where the
// canvas draws a single line (TextRect with tfVerticalCenter).
inline int CenteredBaseline(int Height, const QFont& Font) {
    const TTextMetric metric = TextMetric(Font);
    return (Height - metric.Height()) / 2 + metric.Ascent;
}

}  // namespace detail
