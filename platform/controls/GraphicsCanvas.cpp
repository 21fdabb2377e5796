// TCanvas: drawing on the painter that the owner attaches, measuring with the canvas font.
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>

#include "Graphics.h"
#include "LayerText.h"
#include "controls/detail/Graphics_p.h"

namespace {

// Qt's drawText flags for DrawText-style formats, '&' marking a mnemonic unless tfNoPrefix.
// Text is laid out from the top: the canvas places a single line itself (vertical alignment
// applies to a single line only, as with DrawText) and clips itself.
int QtTextFlags(TTextFormats Formats) {
    int flags = Qt::AlignTop | Qt::TextDontClip;
    if (Formats.testFlag(tfCenter))
        flags |= Qt::AlignHCenter;
    else if (Formats.testFlag(tfRight))
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (Formats.testFlag(tfSingleLine))
        flags |= Qt::TextSingleLine;
    else if (Formats.testFlag(tfWordBreak))
        flags |= Qt::TextWordWrap;
    if (!Formats.testFlag(tfNoPrefix)) flags |= Qt::TextShowMnemonic;
    return flags;
}

// Shortens every line that is wider than Width to end in an ellipsis.
QString ElideLines(const QString& Text, const QFontMetrics& Metrics, int Width, int Flags) {
    QStringList lines = Text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = Metrics.elidedText(line, Qt::ElideRight, Width, Flags);
    return lines.join(QLatin1Char('\n'));
}

// The text as shown: "&&" is "&", a single "&" marks the next character and is not drawn.
QString WithoutPrefixes(const QString& Text) {
    QString shown;
    shown.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == QLatin1Char('&') && ++i >= Text.size()) break;
        shown += Text[i];
    }
    return shown;
}

void ClipTo(QPainter* Painter, const QRect& R) {
    Painter->setClipRect(R, Painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

}  // namespace

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()),
      FBrush(std::make_unique<TBrush>()),
      FPen(std::make_unique<TPen>()) {
    FFont->SetOwner(this);
    FBrush->SetOwner(this);
    FPen->SetOwner(this);
}

TCanvas::~TCanvas() = default;

void TCanvas::BeginPaint(QPainter* Painter) {
    FSavedPainters.append(FPainter);
    FPainter = Painter;
}

void TCanvas::EndPaint() {
    FPainter = FSavedPainters.isEmpty() ? nullptr : FSavedPainters.takeLast();
}

QPainter* TCanvas::RequirePainter() const {
    if (!FPainter || !FPainter->isActive())
        throw EInvalidOperation(LAYER_TEXT("Canvas does not allow drawing."));
    return FPainter;
}

void TCanvas::FillRect(const QRect& R) {
    QPainter* p = RequirePainter();
    if (FBrush->Style() == bsClear || R.isEmpty()) return;
    p->fillRect(R, ColorToQColor(FBrush->Color()));
}

void TCanvas::TextOut(int X, int Y, const QString& Text) {
    QPainter* p = RequirePainter();
    p->save();
    const QFont font = FFont->ToQFont();
    const detail::TTextMetric metric = detail::TextMetric(font);
    p->setFont(font);
    const QRect cell(X, Y, p->fontMetrics().horizontalAdvance(Text), metric.Height());
    if (FBrush->Style() == bsSolid) p->fillRect(cell, ColorToQColor(FBrush->Color()));
    p->setPen(ColorToQColor(FFont->Color()));
    p->drawText(QPoint(X, Y + metric.Ascent), Text);
    p->restore();
    FPenPos = QPoint(X + cell.width(), Y);
}

void TCanvas::TextRect(const QRect& R, int X, int Y, const QString& Text) {
    QPainter* p = RequirePainter();
    p->save();
    ClipTo(p, R);
    if (FBrush->Style() == bsSolid) p->fillRect(R, ColorToQColor(FBrush->Color()));
    const QFont font = FFont->ToQFont();
    p->setFont(font);
    p->setPen(ColorToQColor(FFont->Color()));
    p->drawText(QPoint(X, Y + detail::TextMetric(font).Ascent), Text);
    p->restore();
}

void TCanvas::TextRect(QRect& Rect, QString& Text, TTextFormats Formats) {
    const QFont font = FFont->ToQFont();
    const int flags = QtTextFlags(Formats);
    const QFontMetrics fm = FPainter ? QFontMetrics(font, FPainter->device()) : QFontMetrics(font);
    const QString text = Formats.testFlag(tfEndEllipsis)
                             ? ElideLines(Text, fm, Rect.width(), flags & Qt::TextShowMnemonic)
                             : Text;
    if (Formats.testFlag(tfCalcRect)) {
        if (Formats.testFlag(tfWordBreak) && !Formats.testFlag(tfSingleLine)) {
            const QRect bounds =
                fm.boundingRect(QRect(Rect.x(), Rect.y(), Rect.width(), 0x3FFFFFF), flags, text);
            Rect.setSize(bounds.size());
            return;
        }
        // As TextExtent measures: the widest line, one text height per line.
        const QString shown = Formats.testFlag(tfNoPrefix) ? text : WithoutPrefixes(text);
        const QStringList lines = Formats.testFlag(tfSingleLine)
                                      ? QStringList{QString(shown).replace('\n', ' ')}
                                      : shown.split(QLatin1Char('\n'));
        int width = 0;
        for (const QString& line : lines) width = qMax(width, fm.horizontalAdvance(line));
        Rect.setSize(QSize(width, detail::TextMetric(font).Height() * int(lines.size())));
        return;
    }
    QPainter* p = RequirePainter();
    p->save();
    if (!Formats.testFlag(tfNoClip)) ClipTo(p, Rect);
    p->setFont(font);
    if (Formats.testFlag(tfSingleLine)) {
        // The line's cell as DrawText places it, the text on the cell's baseline. Drawing at
        // the baseline keeps text in a fallback font (Japanese) on the same line as the rest;
        // a laid-out box would move the whole line down to the deeper font's ascent.
        const detail::TTextMetric metric = detail::TextMetric(font);
        int top = Rect.y();
        if (Formats.testFlag(tfVerticalCenter))
            top += detail::CenteredBaseline(Rect.height(), font) - metric.Ascent;
        else if (Formats.testFlag(tfBottom))
            top += Rect.height() - metric.Height();
        QString line = Formats.testFlag(tfNoPrefix) ? text : WithoutPrefixes(text);
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const int advance = fm.horizontalAdvance(line);
        int x = Rect.x();
        if (flags & Qt::AlignRight)
            x = Rect.x() + Rect.width() - advance;
        else if (flags & Qt::AlignHCenter)
            x = Rect.x() + (Rect.width() - advance) / 2;
        if (FBrush->Style() == bsSolid)
            p->fillRect(QRect(x, top, advance, metric.Height()), ColorToQColor(FBrush->Color()));
        p->setPen(ColorToQColor(FFont->Color()));
        p->drawText(QPoint(x, top + metric.Ascent), line);
        p->restore();
        return;
    }
    const QRect cell = p->boundingRect(Rect, flags, text);
    if (FBrush->Style() == bsSolid) p->fillRect(cell, ColorToQColor(FBrush->Color()));
    p->setPen(ColorToQColor(FFont->Color()));
    p->drawText(Rect, flags, text);
    p->restore();
}

int TCanvas::TextHeight(const QString& Text) const { return TextExtent(Text).height(); }

int TCanvas::TextWidth(const QString& Text) const { return TextExtent(Text).width(); }

QSize TCanvas::TextExtent(const QString& Text) const {
    const QFont font = FFont->ToQFont();
    const QFontMetrics fm = FPainter ? QFontMetrics(font, FPainter->device()) : QFontMetrics(font);
    return QSize(fm.horizontalAdvance(Text), detail::TextMetric(font).Height());
}

void TCanvas::DrawFocusRect(const QRect& R) {
    QPainter* p = RequirePainter();
    if (R.width() <= 0 || R.height() <= 0) return;
    // Every pixel of the outline once (corners too), every other one in a checkerboard.
    const int left = R.x(), top = R.y(), right = R.x() + R.width(), bottom = R.y() + R.height();
    QPolygon dots;
    auto dot = [&dots](int x, int y) {
        if (((x + y) & 1) == 0) dots << QPoint(x, y);
    };
    for (int x = left; x < right; ++x) {
        dot(x, top);
        if (bottom - 1 > top) dot(x, bottom - 1);
    }
    for (int y = top + 1; y < bottom - 1; ++y) {
        dot(left, y);
        if (right - 1 > left) dot(right - 1, y);
    }
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    // White XOR inverts a pixel, so a second rectangle restores it. Engines without raster
    // operations get the difference with white, which is the same inversion on opaque pixels.
    const bool rasterOps =
        p->paintEngine() && p->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    p->setCompositionMode(rasterOps ? QPainter::RasterOp_SourceXorDestination
                                    : QPainter::CompositionMode_Difference);
    p->setPen(QPen(Qt::white, 0));
    p->drawPoints(dots);
    p->restore();
}
