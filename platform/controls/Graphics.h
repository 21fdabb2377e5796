#pragma once
// Colours, fonts, brushes, pens and the canvas that controls draw on.
//
// A TColor is $00BBGGRR (the low byte is red); with the top byte $FF it names a system colour,
// which is read from the application's palette when it is turned into a QColor.
//
// Rectangles are QRects read the Win32 way: Left = x(), Top = y(), Right = x() + width() and
// Bottom = y() + height(), the right and bottom edges exclusive. QRect::right() and bottom()
// (the last pixel inside) are never the Win32 Right and Bottom; TRect spells the Win32 form out.
//
// The canvas draws on a QPainter that its owner attaches while painting (TCanvas::PaintScope)
// and measures text with its font without one.

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

#include "Classes.h"

class QPainter;

// ---- Colours ---------------------------------------------------------------------------------

using TColor = int;

inline constexpr TColor clSystemColor = TColor(0xFF000000);

inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;     // no colour: nothing is painted
inline constexpr TColor clDefault = 0x20000000;  // the control's own default (the palette's Base)

constexpr TColor RGB(int r, int g, int b) {
    return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

// System colours come from the application's palette; clNone is Qt::transparent.
QColor ColorToQColor(TColor Color);
TColor QColorToColor(const QColor& Color);  // the RGB value, alpha dropped
// The colour's RGB value, with a system colour resolved ($00BBGGRR).
TColor ColorToRGB(TColor Color);

// Colour identifiers ("clBtnFace"); letter case does not matter when reading.
bool ColorToIdent(int Color, QString& Ident);
bool IdentToColor(const QString& Ident, int& Color);
// The identifier, else "$" and 8 hex digits ("$00FFD2A6").
QString ColorToString(TColor Color);
// An identifier or a number ("$00FFD2A6", "0xFF", "255", "-16777201"); raises EConvertError.
TColor StringToColor(const QString& S);

// ---- Enumerations that properties publish ----------------------------------------------------

namespace Graphics {
Q_NAMESPACE

enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_FLAG_NS(TFontStyles)

enum TBrushStyle { bsSolid, bsClear };
Q_ENUM_NS(TBrushStyle)

enum TPenMode { pmCopy, pmXor, pmNot };
Q_ENUM_NS(TPenMode)
}  // namespace Graphics
Q_DECLARE_OPERATORS_FOR_FLAGS(Graphics::TFontStyles)

using Graphics::TBrushStyle;
using Graphics::TFontStyle;
using Graphics::TFontStyles;
using Graphics::TPenMode;
using enum Graphics::TFontStyle;
using enum Graphics::TBrushStyle;
using enum Graphics::TPenMode;

using TFontCharset = int;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SHIFTJIS_CHARSET = 128;

// Text formats of TCanvas::TextRect (DrawText's flags).
enum TTextFormat {
    tfLeft = 0x0,  // the default: no bit
    tfCenter = 0x1,
    tfRight = 0x2,
    tfTop = 0x0,  // the default: no bit
    tfVerticalCenter = 0x4,
    tfBottom = 0x8,
    tfSingleLine = 0x10,
    tfWordBreak = 0x20,
    tfNoPrefix = 0x40,
    tfEndEllipsis = 0x80,
    tfNoClip = 0x100,
    tfCalcRect = 0x200,
};
Q_DECLARE_FLAGS(TTextFormats, TTextFormat)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTextFormats)

// The Win32 form of a rectangle, right and bottom exclusive.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect FromQRect(const QRect& R) {
        return {R.x(), R.y(), R.x() + R.width(), R.y() + R.height()};
    }
    bool operator==(const TRect&) const = default;
};
inline QRect Rect(int Left, int Top, int Right, int Bottom) {
    return TRect{Left, Top, Right, Bottom}.ToQRect();
}

// The program's screen resolution: font sizes in points convert to pixels at 96 per inch.
inline constexpr int PixelsPerInch = 96;

// Makes the platform's fonts (Tahoma) known to Qt; call once the application object exists.
void RegisterPlatformFonts();

// ---- Graphics objects ------------------------------------------------------------------------

// A font, brush or pen: a persistent object that fires OnChange whenever a value really changes.
class TGraphicsObject : public TPersistent {
    Q_OBJECT
public:
    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }
    // The object (a control, a canvas) this one belongs to, for streaming.
    TPersistent* GetOwner() override { return FOwner; }
    void SetOwner(TPersistent* AOwner) { FOwner = AOwner; }

protected:
    TGraphicsObject() = default;
    virtual void Changed();

private:
    TNotifyEvent FOnChange;
    TPersistent* FOwner = nullptr;
};

class TFont : public TGraphicsObject {
    Q_OBJECT
    Q_PROPERTY(TFontCharset Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize STORED false)
    Q_PROPERTY(Graphics::TFontStyles Style READ Style WRITE SetStyle)
    Q_CLASSINFO("default:Charset", "1")
    Q_CLASSINFO("default:Color", "-16777208")  // clWindowText
    Q_CLASSINFO("default:Height", "-11")
    Q_CLASSINFO("default:Name", "Tahoma")
    Q_CLASSINFO("default:Size", "8")

public:
    Q_INVOKABLE TFont();

    int Charset() const { return FCharset; }
    void SetCharset(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // Negative: the character height in pixels (the em, QFont's pixel size); positive: the cell
    // height, internal leading included.
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    QString Name() const { return FName; }
    void SetName(const QString& Value);
    // Points at PixelsPerInch, derived from Height.
    int Size() const;
    void SetSize(int Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);

    QFont ToQFont() const;
    // Takes family, size and style from a QFont (the colour stays).
    void SetQFont(const QFont& Font);

    void Assign(TPersistent* Source) override;

private:
    int FCharset = DEFAULT_CHARSET;
    TColor FColor = clWindowText;
    int FHeight = -11;
    QString FName = QStringLiteral("Tahoma");
    TFontStyles FStyle;

    // Stores all values at once and fires one OnChange when any differs.
    void SetAll(int Charset, TColor Color, int Height, const QString& Name, TFontStyles Style);
};

class TBrush : public TGraphicsObject {
    Q_OBJECT
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(Graphics::TBrushStyle Style READ Style WRITE SetStyle)
    Q_CLASSINFO("default:Color", "16777215")  // clWhite
    Q_CLASSINFO("default:Style", "bsSolid")

public:
    Q_INVOKABLE TBrush();
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle Value);
    void Assign(TPersistent* Source) override;

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

class TPen : public TGraphicsObject {
    Q_OBJECT
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(Graphics::TPenMode Mode READ Mode WRITE SetMode)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_CLASSINFO("default:Color", "0")  // clBlack
    Q_CLASSINFO("default:Mode", "pmCopy")
    Q_CLASSINFO("default:Width", "1")

public:
    Q_INVOKABLE TPen();
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);  // at least 1
    void Assign(TPersistent* Source) override;

private:
    TColor FColor = clBlack;
    TPenMode FMode = pmCopy;
    int FWidth = 1;
};

// ---- Canvas ----------------------------------------------------------------------------------

class TCanvas : public TPersistent {
    Q_OBJECT
public:
    Q_INVOKABLE TCanvas();
    ~TCanvas() override;

    TFont* Font() const { return FFont.get(); }
    TBrush* Brush() const { return FBrush.get(); }
    TPen* Pen() const { return FPen.get(); }
    // Assigning copies the values, as the canvas keeps its own objects.
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    void SetBrush(TBrush* Value) { FBrush->Assign(Value); }
    void SetPen(TPen* Value) { FPen->Assign(Value); }

    // Attaches the painter that drawing goes to; EndPaint gives the previous one back.
    // Drawing without a painter raises EInvalidOperation; measuring works without one.
    void BeginPaint(QPainter* Painter);
    void EndPaint();
    QPainter* Painter() const { return FPainter; }
    bool Painting() const { return FPainter != nullptr; }

    // Attaches a painter for the scope's lifetime.
    class PaintScope {
    public:
        PaintScope(TCanvas* Canvas, QPainter* Painter) : FCanvas(Canvas) {
            FCanvas->BeginPaint(Painter);
        }
        ~PaintScope() { FCanvas->EndPaint(); }
        PaintScope(const PaintScope&) = delete;
        PaintScope& operator=(const PaintScope&) = delete;

    private:
        TCanvas* FCanvas;
    };

    // Fills the rectangle with the brush colour (nothing with bsClear).
    void FillRect(const QRect& R);
    // Text with its top-left corner at X, Y; a solid brush paints the text's background.
    void TextOut(int X, int Y, const QString& Text);
    QPoint PenPos() const { return FPenPos; }
    // Text at X, Y clipped to R; a solid brush fills R first.
    void TextRect(const QRect& R, int X, int Y, const QString& Text);
    // Text laid out in Rect by Formats, clipped to Rect unless tfNoClip. With tfCalcRect nothing
    // is drawn and Rect becomes the text's extent (its left and top kept). With tfEndEllipsis a
    // line that does not fit ends in "…".
    void TextRect(QRect& Rect, QString& Text, TTextFormats Formats);
    int TextHeight(const QString& Text) const;
    int TextWidth(const QString& Text) const;
    QSize TextExtent(const QString& Text) const;
    // The dotted focus rectangle, drawn by exclusive-or on every other pixel of the outline:
    // drawing it again at the same place removes it.
    void DrawFocusRect(const QRect& R);

private:
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TPen> FPen;
    QPainter* FPainter = nullptr;
    QList<QPainter*> FSavedPainters;
    QPoint FPenPos;  // where TextOut left off

    QPainter* RequirePainter() const;
};
