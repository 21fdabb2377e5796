/*
 * Converts colours between TColor numbers, identifier strings and QColor, and holds the state of
 * fonts, brushes and pens. System colours are looked up in the application palette at each
 * conversion, so a stored TColor follows a palette change. Font and size questions go through
 * detail::TextMetric, which caches a font's ascent and descent for the process and which
 * TFont::ToQFont also calls to turn a cell height into a pixel size. Setters compare first, store
 * next and call Changed last, so a handler runs only after a real change and reads the new values.
 */
#include "Graphics.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QRawFont>
#include <QtEndian>
#include <array>
#include <cmath>
#include <utility>

#include "LayerText.h"
#include "controls/detail/Graphics_p.h"

namespace {

// ---- Colours ---------------------------------------------------------------------------------

struct ColorIdent {
    TColor Value;
    const char* Name;
};

// Searched from the top in both directions, by number in ColorToIdent and by name in IdentToColor.
// The four entries given as plain hex numbers have no named constant in the header, so their names
// are known only through this table.
constexpr std::array<ColorIdent, 52> kColorIdents = {{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
}};

// Falls back to a default-built QPalette when there is no application object yet, so colours can
// be converted before it exists.
QPalette ApplicationPalette() { return qGuiApp ? QGuiApplication::palette() : QPalette(); }

// The palette entry that stands for a Win32 system colour index.
QColor SystemColor(int Index) {
    const QPalette pal = ApplicationPalette();
    // Index is the low byte of a system colour, for example 15 for clBtnFace. Index 25 has no
    // colour constant and, like everything above 30, takes the Window colour in the default
    // branch.
    switch (Index) {
        case 0:
            return pal.color(QPalette::Mid);  // scroll bar track
        case 1:
            return pal.color(QPalette::Dark);  // desktop
        case 2:
            return pal.color(QPalette::Highlight);  // active caption
        case 3:
            return pal.color(QPalette::Mid);  // inactive caption
        case 4:
            return pal.color(QPalette::Window);  // menu
        case 5:
            return pal.color(QPalette::Base);  // window
        case 6:
            return pal.color(QPalette::Shadow);  // window frame
        case 7:
            return pal.color(QPalette::WindowText);  // menu text
        case 8:
            return pal.color(QPalette::Text);  // window text
        case 9:
            return pal.color(QPalette::HighlightedText);  // caption text
        case 10:
            return pal.color(QPalette::Window);  // active border
        case 11:
            return pal.color(QPalette::Window);  // inactive border
        case 12:
            return pal.color(QPalette::Dark);  // MDI workspace
        case 13:
            return pal.color(QPalette::Highlight);
        case 14:
            return pal.color(QPalette::HighlightedText);
        case 15:
            return pal.color(QPalette::Button);  // button face
        case 16:
            return pal.color(QPalette::Dark);  // button shadow
        case 17:
            return pal.color(QPalette::Disabled, QPalette::Text);
        case 18:
            return pal.color(QPalette::ButtonText);
        case 19:
            return pal.color(QPalette::Inactive, QPalette::HighlightedText);
        case 20:
            return pal.color(QPalette::Light);  // button highlight
        case 21:
            return pal.color(QPalette::Shadow);  // 3-D dark shadow
        case 22:
            return pal.color(QPalette::Midlight);  // 3-D light
        case 23:
            return pal.color(QPalette::ToolTipText);
        case 24:
            return pal.color(QPalette::ToolTipBase);
        case 26:
            return pal.color(QPalette::Link);  // hot-tracked item
        case 27:
            return pal.color(QPalette::Highlight);  // caption gradients
        case 28:
            return pal.color(QPalette::Mid);
        case 29:
            return pal.color(QPalette::Highlight);  // menu highlight
        case 30:
            return pal.color(QPalette::Window);  // menu bar
        default:
            return pal.color(QPalette::Window);
    }
}

// MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c) { return int(std::lround(double(a) * b / c)); }

}  // namespace

detail::TTextMetric detail::TextMetric(const QFont& Font) {
    static QHash<QString, TTextMetric> cache;
    // QFont::key() covers the family, size and style attributes, so the same family at two pixel
    // sizes gets two entries. Entries are never dropped.
    const QString key = Font.key();
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    TTextMetric metric;
    const QRawFont raw = QRawFont::fromFont(Font);
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    const qreal unitsPerEm = raw.isValid() ? raw.unitsPerEm() : 0;
    // The second value read starts at byte 76 and is two bytes long, so the table must hold at
    // least 78 bytes. The units check guards the division below.
    if (os2.size() >= 78 && unitsPerEm > 0) {
        // usWinAscent and usWinDescent: unsigned 16-bit, big-endian, at offsets 74 and 76.
        const auto* table = reinterpret_cast<const uchar*>(os2.constData());
        // Table values are in font design units. With 2048 units per em and a pixel size of 16 the
        // scale is 1/128, so an ascent of 2050 units gives 16.02, rounded to 16 pixels.
        const qreal scale = raw.pixelSize() / unitsPerEm;
        metric.Ascent = int(std::lround(qFromBigEndian<quint16>(table + 74) * scale));
        metric.Descent = int(std::lround(qFromBigEndian<quint16>(table + 76) * scale));
    }
    // Reached without usable table values when the font has no valid raw form or no long enough
    // table, and also when the values round down to nothing. Qt's own metrics then stand in, and
    // that result is cached as well.
    if (metric.Height() <= 0) {
        const QFontMetrics fm(Font);
        metric = {fm.ascent(), fm.descent()};
    }
    cache.insert(key, metric);
    return metric;
}

QColor ColorToQColor(TColor Color) {
    // clNone and clDefault do not have $FF as their top byte, so they need their own tests.
    // Without them the last line would turn clNone into white and clDefault into black.
    if (Color == clNone) return QColor(Qt::transparent);
    if (Color == clDefault) return ApplicationPalette().color(QPalette::Base);
    // All eight top bits must be set, so the masked value is compared with the mask and not just
    // with zero. clBtnFace is $FF00000F, which passes and yields index 15.
    if ((Color & clSystemColor) == clSystemColor) return SystemColor(Color & 0xFF);
    return QColor(GetRValue(Color), GetGValue(Color), GetBValue(Color));
}

TColor QColorToColor(const QColor& Color) {
    // Colours held in another model such as HSV are converted first, so that the three components
    // are read from an RGB value. Red 255, green 210, blue 166 becomes $00A6D2FF.
    const QColor c = Color.toRgb();
    return RGB(c.red(), c.green(), c.blue());
}

TColor ColorToRGB(TColor Color) {
    // These values have to pass through the palette or a special case. clNone ends as 0, black,
    // because its transparency is lost on the way back.
    if (Color == clNone || Color == clDefault || (Color & clSystemColor) == clSystemColor)
        return QColorToColor(ColorToQColor(Color));
    return Color & 0xFFFFFF;
}

bool ColorToIdent(int Color, QString& Ident) {
    for (const ColorIdent& c : kColorIdents) {
        // Matches the whole 32-bit value, so a plain RGB colour equal to what a system colour
        // currently looks like is not given that system colour's name. Ident is left untouched
        // when nothing matches.
        if (c.Value == Color) {
            Ident = QString::fromLatin1(c.Name);
            return true;
        }
    }
    return false;
}

// Color is written only on success, so a caller can preset a fallback.
bool IdentToColor(const QString& Ident, int& Color) {
    for (const ColorIdent& c : kColorIdents) {
        if (Ident.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            Color = c.Value;
            return true;
        }
    }
    return false;
}

QString ColorToString(TColor Color) {
    QString ident;
    if (ColorToIdent(Color, ident)) return ident;
    // The cast to unsigned keeps a negative value at eight digits: -16777191 is written as
    // "$FF000019", which StringToColor reads back to the same number.
    return QStringLiteral("$%1").arg(quint32(Color), 8, 16, QChar('0')).toUpper();
}

TColor StringToColor(const QString& S) {
    int color = 0;
    if (IdentToColor(S, color)) return color;
    const QString text = S.trimmed();
    bool ok = false;
    qlonglong value = 0;
    // The sign stands before the "$", so both are stripped and the number negated afterwards:
    // "-$FFFFFB" gives -16777211, which is clWindow.
    if (text.startsWith('$'))
        value = text.mid(1).toLongLong(&ok, 16);
    else if (text.startsWith(QLatin1String("-$")))
        value = -text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 0);  // decimal, or 0x hex
    // A colour is 32 bits: "$FF000005" and -16777211 both name clWindow.
    if (!ok || value < -0x80000000LL || value > 0xFFFFFFFFLL)
        throw EConvertError(LAYER_TEXT("'%1' is not a valid colour value.").arg(S));
    // Going through quint32 folds both accepted halves of the range onto the same 32 bits:
    // 4278190085 and -16777211 both become $FF000005.
    return TColor(quint32(value));
}

void RegisterPlatformFonts() {
    static bool done = false;
    // The flag is set only once an application object exists, so a call made too early does
    // nothing and a later one still registers the fonts.
    if (done || !qGuiApp) return;
    done = true;
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        const QString path = QString::fromLatin1(file);
        // A font file that is not installed is skipped silently.
        if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
    }
}

// ---- Graphics objects ------------------------------------------------------------------------

void TGraphicsObject::Changed() { FOnChange(this); }

TFont::TFont() = default;

void TFont::SetAll(int Charset, TColor Color, int Height, const QString& Name, TFontStyles Style) {
    // The single setters pass the current fields for everything they do not change, so this one
    // comparison decides for all of them whether OnChange fires.
    if (Charset == FCharset && Color == FColor && Height == FHeight && Name == FName &&
        Style == FStyle)
        return;
    FCharset = Charset;
    FColor = Color;
    FHeight = Height;
    FName = Name;
    FStyle = Style;
    Changed();
}

void TFont::SetCharset(int Value) { SetAll(Value, FColor, FHeight, FName, FStyle); }
void TFont::SetColor(TColor Value) { SetAll(FCharset, Value, FHeight, FName, FStyle); }
void TFont::SetHeight(int Value) { SetAll(FCharset, FColor, Value, FName, FStyle); }
void TFont::SetName(const QString& Value) { SetAll(FCharset, FColor, FHeight, Value, FStyle); }
void TFont::SetStyle(TFontStyles Value) { SetAll(FCharset, FColor, FHeight, FName, Value); }

// The default height -11 gives 8.25, so 8 points. A positive cell height yields a negative size.
int TFont::Size() const { return -MulDiv(FHeight, 72, PixelsPerInch); }

// 8 points is 10.67 pixels, stored as -11. Whole point sizes survive the trip through Height, but
// heights need not: -10 reads as size 8, and setting 8 stores -11.
void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, PixelsPerInch, 72)); }

// Charset and colour are not carried over, as QFont has no colour and the charset is not consulted
// here.
QFont TFont::ToQFont() const {
    QFont font(FName);
    font.setBold(FStyle.testFlag(fsBold));
    font.setItalic(FStyle.testFlag(fsItalic));
    font.setUnderline(FStyle.testFlag(fsUnderline));
    font.setStrikeOut(FStyle.testFlag(fsStrikeOut));
    if (FHeight < 0) {
        font.setPixelSize(-FHeight);
    } else if (FHeight > 0) {
        // A cell height: scale the em so that ascent + descent comes to Height.
        font.setPixelSize(FHeight);
        // The first pixel size is only a trial to learn the cell-to-em ratio. For Height 16 and a
        // measured cell of 19, the em becomes 16 * 16 / 19 = 13.47, so 13 pixels. The lower bound
        // of 1 keeps the size valid for QFont.
        const int cell = detail::TextMetric(font).Height();
        if (cell > 0) font.setPixelSize(qMax(1, MulDiv(FHeight, FHeight, cell)));
    } else {
        font.setPixelSize(MulDiv(8, PixelsPerInch, 72));  // 0: the default size, 8 points
    }
    return font;
}

void TFont::SetQFont(const QFont& Font) {
    // A QFont carries either a pixel size or a point size and reports -1 for the other. If neither
    // is positive the old height stays. The result is otherwise negative, an em height: 10 points
    // become -13.
    int height = FHeight;
    if (Font.pixelSize() > 0)
        height = -Font.pixelSize();
    else if (Font.pointSizeF() > 0)
        height = -int(std::lround(Font.pointSizeF() * PixelsPerInch / 72));
    TFontStyles style;
    if (Font.bold()) style |= fsBold;
    if (Font.italic()) style |= fsItalic;
    if (Font.underline()) style |= fsUnderline;
    if (Font.strikeOut()) style |= fsStrikeOut;
    SetAll(FCharset, FColor, height, Font.family(), style);
}

void TFont::Assign(TPersistent* Source) {
    // The cast yields null for a null source or another class, which is then left to the base
    // class. The owner and the OnChange handler are not copied.
    if (auto* font = qobject_cast<TFont*>(Source)) {
        SetAll(font->FCharset, font->FColor, font->FHeight, font->FName, font->FStyle);
        return;
    }
    TGraphicsObject::Assign(Source);
}

TBrush::TBrush() = default;

void TBrush::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
    if (Value == FStyle) return;
    FStyle = Value;
    Changed();
}

void TBrush::Assign(TPersistent* Source) {
    if (auto* brush = qobject_cast<TBrush*>(Source)) {
        // Both values are compared and stored together, so a full copy fires one OnChange where
        // two setter calls could fire two.
        if (brush->FColor == FColor && brush->FStyle == FStyle) return;
        FColor = brush->FColor;
        FStyle = brush->FStyle;
        Changed();
        return;
    }
    TGraphicsObject::Assign(Source);
}

TPen::TPen() = default;

void TPen::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    Changed();
}

void TPen::SetMode(TPenMode Value) {
    if (Value == FMode) return;
    FMode = Value;
    Changed();
}

void TPen::SetWidth(int Value) {
    // Clamped before the comparison, so setting 0 on a pen of width 1 counts as no change.
    Value = qMax(1, Value);
    if (Value == FWidth) return;
    FWidth = Value;
    Changed();
}

void TPen::Assign(TPersistent* Source) {
    if (auto* pen = qobject_cast<TPen*>(Source)) {
        // Width is copied without clamping, since the source pen's own setter has already kept it
        // at 1 or more.
        if (pen->FColor == FColor && pen->FMode == FMode && pen->FWidth == FWidth) return;
        FColor = pen->FColor;
        FMode = pen->FMode;
        FWidth = pen->FWidth;
        Changed();
        return;
    }
    TGraphicsObject::Assign(Source);
}
