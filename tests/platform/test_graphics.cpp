// Colours, fonts and canvas drawing into images.
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTranslator>
#include <QtTest>

#include "Graphics.h"

namespace {

// The bounding box of the pixels that differ from Background (an empty rect when none do).
QRect InkBounds(const QImage& Image, QRgb Background) {
    // The rectangle starts out null, and uniting a null QRect with another gives the other, so the
    // first differing pixel sets the box. Differing pixels at (5, 0) and (24, 9) give QRect(5, 0,
    // 20, 10). The mask drops alpha, so only colour counts as ink.
    QRect ink;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if ((Image.pixel(x, y) & 0xFFFFFF) != (Background & 0xFFFFFF)) ink |= QRect(x, y, 1, 1);
    return ink;
}

// A new QImage holds uninitialised pixels, so it has to be filled before ink can be told from
// background.
QImage WhiteImage(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(Qt::white);
    return image;
}

// A palette whose roles all differ, so that a wrong mapping shows.
QPalette DistinctPalette() {
    QPalette pal;
    pal.setColor(QPalette::Button, QColor(0x10, 0x11, 0x12));
    pal.setColor(QPalette::Window, QColor(0x20, 0x21, 0x22));
    pal.setColor(QPalette::Base, QColor(0x30, 0x31, 0x32));
    pal.setColor(QPalette::Text, QColor(0x40, 0x41, 0x42));
    pal.setColor(QPalette::Highlight, QColor(0x50, 0x51, 0x52));
    pal.setColor(QPalette::HighlightedText, QColor(0x60, 0x61, 0x62));
    pal.setColor(QPalette::ButtonText, QColor(0x70, 0x71, 0x72));
    pal.setColor(QPalette::Dark, QColor(0x80, 0x81, 0x82));
    // This must follow the plain Text role: setColor without a group writes all colour groups and
    // would overwrite the disabled colour.
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x91, 0x92));
    pal.setColor(QPalette::ToolTipBase, QColor(0xA0, 0xA1, 0xA2));
    pal.setColor(QPalette::ToolTipText, QColor(0xB0, 0xB1, 0xB2));
    pal.setColor(QPalette::WindowText, QColor(0xC0, 0xC1, 0xC2));
    return pal;
}

}  // namespace

// Counts notifications by keeping the sender of each one, repeats included. Handlers are named by
// string in TNotifyEvent, so Changed has to be known to the meta-object, which Q_INVOKABLE
// provides.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Changed(TObject* Sender) { senders.append(Sender); }
    QList<TObject*> senders;
};

// The drawing tests share a pattern: a QPainter on an image, then a PaintScope that lends it to
// the canvas, both in an inner block. The scope is declared last and so destroyed first, while the
// painter still exists. Pixels are examined after the painter has ended. Expected system colours
// come from DistinctPalette(), which initTestCase installs.
class TestGraphics : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots. Without the palette the system colour rows
    // would be compared with roles that the application does not use.
    void initTestCase() {
        QApplication::setPalette(DistinctPalette());
        RegisterPlatformFonts();
    }

    void colorToQColor_data() {
        QTest::addColumn<int>("color");
        QTest::addColumn<QColor>("expected");
        // $00BBGGRR: the low byte is red.
        QTest::newRow("clRed") << clRed << QColor(255, 0, 0);
        QTest::newRow("clBlue") << clBlue << QColor(0, 0, 255);
        QTest::newRow("clNavy") << clNavy << QColor(0, 0, 0x80);
        QTest::newRow("clMaroon") << clMaroon << QColor(0x80, 0, 0);
        QTest::newRow("clYellow") << clYellow << QColor(255, 255, 0);
        // Three different bytes expose a swapped order: DE is red 222, B8 is green 184 and 87 is
        // blue 135.
        QTest::newRow("$0087B8DE") << 0x0087B8DE << QColor(222, 184, 135);
        QTest::newRow("RGB(1,2,3)") << RGB(1, 2, 3) << QColor(1, 2, 3);
        const QPalette pal = DistinctPalette();
        QTest::newRow("clBtnFace") << clBtnFace << pal.color(QPalette::Button);
        QTest::newRow("clWindow") << clWindow << pal.color(QPalette::Base);
        // Text on a clWindow background pairs with the Base role, hence Text here; the palette's
        // WindowText role serves clMenuText below.
        QTest::newRow("clWindowText") << clWindowText << pal.color(QPalette::Text);
        QTest::newRow("clHighlight") << clHighlight << pal.color(QPalette::Highlight);
        QTest::newRow("clHighlightText") << clHighlightText << pal.color(QPalette::HighlightedText);
        QTest::newRow("clBtnText") << clBtnText << pal.color(QPalette::ButtonText);
        QTest::newRow("clBtnShadow") << clBtnShadow << pal.color(QPalette::Dark);
        QTest::newRow("clGrayText") << clGrayText << pal.color(QPalette::Disabled, QPalette::Text);
        QTest::newRow("clInfoBk") << clInfoBk << pal.color(QPalette::ToolTipBase);
        QTest::newRow("clInfoText") << clInfoText << pal.color(QPalette::ToolTipText);
        QTest::newRow("clMenuText") << clMenuText << pal.color(QPalette::WindowText);
        QTest::newRow("clNone") << clNone << QColor(Qt::transparent);
    }
    void colorToQColor() {
        QFETCH(int, color);
        QFETCH(QColor, expected);
        QCOMPARE(ColorToQColor(color), expected);
        // The way back is checked only for opaque colours with a zero high byte. A system colour
        // resolves to plain RGB and cannot be recovered: clBtnFace becomes QColor(0x10, 0x11,
        // 0x12), which converts to 0x00121110 and not to 0xFF00000F.
        if (expected.alpha() == 255 && (color & 0xFF000000) == 0)
            QCOMPARE(QColorToColor(expected), color);
    }

    void rgbByteOrder() {
        // Red goes into the low byte, green is shifted by 8 bits and blue by 16, so the arguments
        // appear reversed in the hexadecimal value.
        QCOMPARE(RGB(0x12, 0x34, 0x56), 0x563412);
        QCOMPARE(GetRValue(0x563412), 0x12);
        QCOMPARE(GetBValue(0x563412), 0x56);
        QCOMPARE(QColorToColor(QColor(222, 184, 135)), 0x0087B8DE);
        QCOMPARE(clBlack, 0);
        // System colours have the high bit set and are negative as int, so they are compared as
        // unsigned values.
        QCOMPARE(quint32(clBtnFace), 0xFF00000Fu);
        QCOMPARE(quint32(clWindowText), 0xFF000008u);
        // ColorToRGB replaces a system colour by the palette's current value, while a plain colour
        // such as clRed passes through unchanged.
        QCOMPARE(ColorToRGB(clBtnFace), RGB(0x10, 0x11, 0x12));
        QCOMPARE(ColorToRGB(clRed), clRed);
    }

    // The written column is the canonical form, which may differ from the text read: a named value
    // is written as its identifier in standard case, others as $ and eight upper-case digits.
    void colorStrings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("written");
        QTest::newRow("ident") << "clBtnFace" << clBtnFace << "clBtnFace";
        QTest::newRow("ident, other case") << "CLWINDOWTEXT" << clWindowText << "clWindowText";
        QTest::newRow("basic ident") << "clNavy" << clNavy << "clNavy";
        QTest::newRow("clBlack") << "clBlack" << 0 << "clBlack";
        QTest::newRow("clNone") << "clNone" << clNone << "clNone";
        QTest::newRow("hex") << "$00FFD2A6" << 0x00FFD2A6 << "$00FFD2A6";
        QTest::newRow("hex, lower case") << "$0087b8de" << 0x0087B8DE << "$0087B8DE";
        // The name is found from the value, not from how it was spelled, so a number equal to
        // clRed is written as the identifier.
        QTest::newRow("hex of an ident") << "$000000FF" << clRed << "clRed";
        QTest::newRow("hex system colour") << "$FF000005" << clWindow << "clWindow";
        QTest::newRow("decimal") << "16777215" << clWhite << "clWhite";
        // 0xFF00000F read as a signed 32-bit integer: 4278190095 - 4294967296 = -16777201.
        QTest::newRow("negative decimal") << "-16777201" << clBtnFace << "clBtnFace";
        QTest::newRow("C hex") << "0x123456" << 0x123456 << "$00123456";
        // The high byte alone does not give a colour a name; a value without an identifier still
        // has to survive the round trip as hexadecimal.
        QTest::newRow("unnamed system colour") << "$FF000019" << int(0xFF000019) << "$FF000019";
    }
    void colorStrings() {
        QFETCH(QString, text);
        QFETCH(int, color);
        QFETCH(QString, written);
        QCOMPARE(StringToColor(text), color);
        QCOMPARE(ColorToString(color), written);
        QCOMPARE(StringToColor(ColorToString(color)), color);
    }

    void badColorStrings_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("unknown ident") << "clNoSuchColour";
        QTest::newRow("bad hex") << "$GG";
        // Nine hexadecimal digits need more than 32 bits; the value must be refused rather than
        // cut down to $FFFFFFFF.
        QTest::newRow("too large") << "$1FFFFFFFF";
        // Leading digits are not enough: the whole string has to be a number.
        QTest::newRow("trailing junk") << "12px";
    }
    void badColorStrings() {
        QFETCH(QString, text);
        // The 42 shows that a failed lookup leaves the output argument untouched, so a caller's
        // default survives.
        int color = 42;
        QVERIFY(!IdentToColor(text, color));
        QCOMPARE(color, 42);
        try {
            StringToColor(text);
            QFAIL("a bad colour was accepted");
        } catch (const EConvertError& e) {
            // The message has to quote the rejected text, so that the user can tell which value
            // was wrong.
            QVERIFY2(e.Message().contains(text), qPrintable(e.Message()));
        }
        QString ident = "unchanged";
        // The same rule holds in the other direction: a colour without a name returns false and
        // leaves the string as it was.
        QVERIFY(!ColorToIdent(0x123456, ident));
        QCOMPARE(ident, QString("unchanged"));
    }

    void messagesInJapanese() {
        QTranslator translator;
        QVERIFY(translator.load(":/i18n/graphics_ja.qm"));
        QCoreApplication::installTranslator(&translator);
        // Returns the text of the exception, or an empty string when nothing was thrown, so a
        // missing exception shows up as a failed comparison below.
        auto message = [](auto&& action) {
            try {
                action();
            } catch (const Exception& e) {
                return e.Message();
            }
            return QString();
        };
        const QString bad = message([] { StringToColor("clNoSuchColour"); });
        TCanvas canvas;
        const QString noPainter = message([&canvas] { canvas.FillRect(Rect(0, 0, 1, 1)); });
        // Removed before the comparisons, because a failing QCOMPARE leaves the function at once
        // and would skip a removal placed after it.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(bad, QString::fromUtf8("'clNoSuchColour' は有効な色の値ではありません。"));
        QCOMPARE(noPainter, QString::fromUtf8("キャンバスは描画できません。"));
    }

    // The heights are size * 96 / 72, rounded and negated: 8 pt gives 10.67, so -11, and 20 pt
    // gives 26.67, so -27. The way back rounds too: 11 * 72 / 96 = 8.25, so 8. The rows are sizes
    // that survive both roundings.
    void fontHeightAndSize_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("8 pt") << 8 << -11 << 11;
        QTest::newRow("9 pt") << 9 << -12 << 12;
        QTest::newRow("10 pt") << 10 << -13 << 13;
        QTest::newRow("12 pt") << 12 << -16 << 16;
        QTest::newRow("20 pt") << 20 << -27 << 27;
    }
    void fontHeightAndSize() {
        QFETCH(int, size);
        QFETCH(int, height);
        QFETCH(int, pixelSize);
        TFont bySize;
        bySize.SetSize(size);
        QCOMPARE(bySize.Height(), height);
        QCOMPARE(bySize.ToQFont().pixelSize(), pixelSize);
        TFont byHeight;
        byHeight.SetHeight(height);
        QCOMPARE(byHeight.Size(), size);
    }

    void fontDefaultsAndProperties() {
        TFont font;
        QCOMPARE(font.Name(), QString("Tahoma"));
        QCOMPARE(font.Height(), -11);
        QCOMPARE(font.Size(), 8);
        QCOMPARE(font.Charset(), DEFAULT_CHARSET);
        QCOMPARE(font.Color(), clWindowText);
        QCOMPARE(font.Style(), TFontStyles());
        const QMetaObject* mo = font.metaObject();
        // The declared property defaults have to agree with what the constructor sets; otherwise a
        // value left out as default would come back as a different one.
        for (const char* name : {"Charset", "Color", "Height", "Name", "Size", "Style"}) {
            const QMetaProperty prop = mo->property(mo->indexOfProperty(name));
            QVERIFY2(prop.isValid(), name);
            QVERIFY2(IsDefaultPropValue(&font, prop), name);
        }
        // Size is another view of Height, so only Height is stored; storing both would keep the
        // same fact twice, once rounded to points.
        QVERIFY(!mo->property(mo->indexOfProperty("Size")).isStored());
        QVERIFY(mo->property(mo->indexOfProperty("Height")).isStored());
        QCOMPARE(PropertyKind(mo->property(mo->indexOfProperty("Style"))), tkSet);

        // Goes through the property system by name, which needs the variant to hold TFontStyles
        // itself rather than an int.
        SetPropValue(&font, "Style", QVariant::fromValue(TFontStyles(fsBold | fsItalic)));
        font.SetHeight(-13);
        font.SetColor(clRed);
        for (const char* name : {"Color", "Height", "Style"})
            QVERIFY2(!IsDefaultPropValue(&font, mo->property(mo->indexOfProperty(name))), name);

        const QFont qf = font.ToQFont();
        QVERIFY(qf.bold());
        QVERIFY(qf.italic());
        QVERIFY(!qf.underline());
        QCOMPARE(qf.pixelSize(), 13);
        QCOMPARE(qf.family(), QString("Tahoma"));

        // newInstance() returns null unless the class has an invokable constructor without
        // arguments. The unique_ptr takes ownership of the object.
        std::unique_ptr<QObject> created(TFont::staticMetaObject.newInstance());
        QVERIFY(qobject_cast<TFont*>(created.get()));
    }

    void fontChangesFireOnChangeOnce() {
        ChangeListener listener;
        TFont font;
        font.SetOnChange(TNotifyEvent(&listener, "Changed"));
        // Each of these sets the value the font already has, SetSize(8) included since it leads to
        // height -11, so none may notify.
        font.SetName("Tahoma");
        font.SetHeight(-11);
        font.SetSize(8);
        font.SetColor(clWindowText);
        font.SetStyle({});
        QCOMPARE(listener.senders.size(), 0);

        font.SetHeight(-12);
        font.SetStyle(fsBold);
        font.SetName("Noto Sans CJK JP");
        QCOMPARE(listener.senders.size(), 3);
        QCOMPARE(listener.senders.value(0), &font);

        TFont other;
        // Assign copies the values but not the handler: the listener's count below would otherwise
        // no longer belong to font alone.
        other.Assign(&font);  // no handler on other: nothing to see, but the values arrive
        QCOMPARE(other.Height(), -12);
        QCOMPARE(other.Style(), TFontStyles(fsBold));
        QCOMPARE(other.Name(), QString("Noto Sans CJK JP"));

        listener.senders.clear();
        font.Assign(&other);  // equal values
        QCOMPARE(listener.senders.size(), 0);
        TFont fresh;
        font.Assign(&fresh);  // several values change: one notification
        QCOMPARE(listener.senders.size(), 1);
        QCOMPARE(font.Height(), -11);
        QCOMPARE(font.Name(), QString("Tahoma"));

        // An object of another class and a null pointer are both refused with EConvertError, and
        // the count afterwards shows that neither attempt notified.
        TBrush brush;
        QVERIFY_THROWS_EXCEPTION(EConvertError, font.Assign(&brush));
        QVERIFY_THROWS_EXCEPTION(EConvertError, font.Assign(nullptr));
        QCOMPARE(listener.senders.size(), 1);

        QFont qf("Noto Sans CJK JP");
        qf.setPixelSize(15);
        qf.setItalic(true);
        // Name, height and style all change here, yet they arrive as one notification. The pixel
        // size of 15 becomes height -15.
        font.SetQFont(qf);
        QCOMPARE(listener.senders.size(), 2);
        QCOMPARE(font.Height(), -15);
        QCOMPARE(font.Style(), TFontStyles(fsItalic));
        // Converting to QFont and back must give equal values, or applying a font's own QFont
        // would report a change that never happened.
        font.SetQFont(font.ToQFont());
        QCOMPARE(listener.senders.size(), 2);
    }

    void brushAndPenChanges() {
        ChangeListener listener;
        TBrush brush;
        brush.SetOnChange(TNotifyEvent(&listener, "Changed"));
        brush.SetColor(clWhite);
        brush.SetStyle(bsSolid);
        QCOMPARE(listener.senders.size(), 0);
        brush.SetColor(clBtnFace);
        brush.SetStyle(bsClear);
        QCOMPARE(listener.senders.size(), 2);
        TBrush copy;
        copy.Assign(&brush);
        QCOMPARE(copy.Color(), clBtnFace);
        QCOMPARE(copy.Style(), bsClear);

        TPen pen;
        pen.SetOnChange(TNotifyEvent(&listener, "Changed"));
        pen.SetWidth(1);
        // The width is raised to 1, which the pen already has, so nothing is reported. The
        // listener is shared, so the 2 expected next are still the brush's two changes.
        pen.SetWidth(0);  // a pen is at least one pixel wide
        QCOMPARE(listener.senders.size(), 2);
        pen.SetMode(pmXor);
        QCOMPARE(listener.senders.size(), 3);
        QCOMPARE(listener.senders.last(), &pen);
    }

    void rectIsWin32Rect() {
        // Rect takes left, top, right and bottom with the last two exclusive, so the width is 15 -
        // 5 = 10. QRect::right() would give 14 here, which is why the tests compute edges as x +
        // width.
        const QRect r = Rect(5, 6, 15, 10);
        QCOMPARE(r.width(), 10);
        QCOMPARE(r.height(), 4);
        QCOMPARE(TRect::FromQRect(r), (TRect{5, 6, 15, 10}));
        QCOMPARE(TRect::FromQRect(r.adjusted(3, 0, -3, 0)), (TRect{8, 6, 12, 10}));
    }

    void fillRectUsesBrushWithinRect() {
        QImage image = WhiteImage(30, 20);
        TCanvas canvas;
        {
            QPainter painter(&image);
            TCanvas::PaintScope scope(&canvas, &painter);
            canvas.Brush()->SetColor(clRed);
            canvas.FillRect(Rect(5, 5, 15, 10));
            canvas.Brush()->SetColor(clBtnFace);
            canvas.FillRect(Rect(20, 0, 25, 2));
            canvas.Brush()->SetColor(clBlue);
            // A clear brush paints nothing. If it did, the last rectangle would stretch the ink
            // box below down to row 19.
            canvas.Brush()->SetStyle(bsClear);
            canvas.FillRect(Rect(0, 15, 30, 20));
        }
        // The end of the scope takes the painter away from the canvas again, so no pointer to the
        // destroyed QPainter is left in use.
        QVERIFY(!canvas.Painting());
        // The box around both filled rectangles: columns 5 to 24 and rows 0 to 9.
        QCOMPARE(InkBounds(image, qRgb(255, 255, 255)), QRect(5, 0, 20, 10));
        QCOMPARE(image.pixel(5, 5), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(14, 9), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(15, 9), qRgb(255, 255, 255));   // right edge exclusive
        QCOMPARE(image.pixel(14, 10), qRgb(255, 255, 255));  // bottom edge exclusive
        QCOMPARE(image.pixel(20, 1), qRgb(0x10, 0x11, 0x12));
        QCOMPARE(image.pixel(25, 1), qRgb(255, 255, 255));
    }

    void drawingNeedsAPainterMeasuringDoesNot() {
        TCanvas canvas;
        QVERIFY_THROWS_EXCEPTION(EInvalidOperation, canvas.FillRect(Rect(0, 0, 1, 1)));
        QVERIFY_THROWS_EXCEPTION(EInvalidOperation, canvas.DrawFocusRect(Rect(0, 0, 4, 4)));
        // Layout code asks for text sizes outside a paint event, so measuring has to work without
        // a painter.
        QVERIFY(canvas.TextWidth("Hg") > 0);
        QVERIFY(canvas.TextWidth("HgHg") > canvas.TextWidth("Hg"));
        QCOMPARE(canvas.TextExtent("Hg"), QSize(canvas.TextWidth("Hg"), canvas.TextHeight("Hg")));
    }

    void textHeightOfDefaultTahoma() {
        // The pixel values below belong to this one face, so they mean nothing when another font
        // stands in for it.
        if (!QFile::exists("/usr/share/wine/fonts/tahoma.ttf"))
            QSKIP("the Tahoma font file (fonts-wine) is not installed");
        // QFontInfo tells which font was really matched, whereas QFont::family() only repeats the
        // name asked for.
        QCOMPARE(QFontInfo(QFont("Tahoma")).family(), QString("Tahoma"));
        TCanvas canvas;
        QCOMPARE(canvas.Font()->Height(), -11);
        QCOMPARE(QFontInfo(canvas.Font()->ToQFont()).family(), QString("Tahoma"));
        // Measured as Win32 does, from the face's win ascent and descent: 11 + 2 pixels (Qt's
        // own metrics of this face give 9 + 2).
        const int h = canvas.TextHeight("Hg");
        QCOMPARE(h, 13);
        canvas.Font()->SetHeight(-22);
        QVERIFY(canvas.TextHeight("Hg") > h + 8);
    }

    // An entry as the popup list draws it: the rectangle filled, the text one line, vertically
    // centred and clipped to the rectangle shrunk by 3 pixels on each side.
    void textRectClipsToRect_data() {
        QTest::addColumn<int>("formats");
        QTest::addColumn<bool>("clipped");
        QTest::newRow("clipped") << int(tfLeft | tfSingleLine | tfVerticalCenter) << true;
        QTest::newRow("tfNoClip") << int(tfLeft | tfSingleLine | tfVerticalCenter | tfNoClip)
                                  << false;
    }
    void textRectClipsToRect() {
        QFETCH(int, formats);
        QFETCH(bool, clipped);
        QImage image = WhiteImage(300, 40);
        TCanvas canvas;
        const QRect entry = Rect(10, 10, 90, 30);
        // The entry covers columns 10 to 89 and the text rectangle columns 13 to 86, 74 pixels
        // wide. The thirty W's are far wider than that, so they reach the right edge in both rows
        // of the data.
        QRect textRect = entry.adjusted(3, 0, -3, 0);
        QString text = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
        {
            QPainter painter(&image);
            TCanvas::PaintScope scope(&canvas, &painter);
            canvas.Brush()->SetColor(clYellow);
            canvas.FillRect(entry);
            canvas.Font()->SetColor(clBlack);
            canvas.TextRect(textRect, text, TTextFormats(formats));
        }
        // TextRect takes the rectangle by reference, but without tfCalcRect it must leave it
        // alone.
        QCOMPARE(textRect, entry.adjusted(3, 0, -3, 0));
        // Outside the entry nothing but white; text ink inside it, from 3 pixels in.
        QImage outside = image.copy();
        // The temporary painter ends with this statement, so the copy is complete when its ink is
        // measured. Painting the entry white leaves only what was drawn outside it.
        QPainter(&outside).fillRect(entry, Qt::white);
        const QRect spill = InkBounds(outside, qRgb(255, 255, 255));
        QCOMPARE(spill.isEmpty(), clipped);
        QImage inside = image.copy(textRect);
        // The background here is the yellow of the brush, so only the text counts as ink.
        const QRect ink = InkBounds(inside, qRgb(255, 255, 0));
        QVERIFY(!ink.isEmpty());
        QVERIFY2(ink.left() <= 2, qPrintable(QString::number(ink.left())));
        if (clipped) {
            QCOMPARE(ink.right(), textRect.width() - 1);  // cut at the edge, not wrapped
            // between the text rectangle and the entry's right edge: only the brush
            for (int x = textRect.x() + textRect.width(); x < entry.x() + entry.width(); ++x)
                for (int y = entry.y(); y < entry.y() + entry.height(); ++y)
                    QCOMPARE(image.pixel(x, y), qRgb(255, 255, 0));
        }
        // One line, centred: the ink's middle near the rectangle's middle.
        const int middle = ink.top() + ink.height() / 2;
        // The tolerance is needed because capitals do not fill the line height evenly: the space
        // for descenders stays empty below them.
        QVERIFY2(qAbs(middle - textRect.height() / 2) <= 3, qPrintable(QString::number(middle)));
    }

    void textRectAtPointFillsAndClips() {
        QImage image = WhiteImage(120, 30);
        TCanvas canvas;
        {
            QPainter painter(&image);
            TCanvas::PaintScope scope(&canvas, &painter);
            canvas.Brush()->SetColor(clSilver);
            canvas.Font()->SetColor(clBlack);
            // The point (12, 7) places the text only. The fill covers the whole rectangle, from
            // (10, 5), and the text is cut at its right edge, so the ink box comes out at exactly
            // 30 by 20.
            canvas.TextRect(Rect(10, 5, 40, 25), 12, 7, "MMMMMMMMMMMM");
        }
        QCOMPARE(InkBounds(image, qRgb(255, 255, 255)), QRect(10, 5, 30, 20));
        QCOMPARE(image.pixel(10, 5), qRgb(0xC0, 0xC0, 0xC0));
        QVERIFY(!InkBounds(image.copy(12, 7, 28, 18), qRgb(0xC0, 0xC0, 0xC0)).isEmpty());
    }

    void textFormatsCalcRectAndEllipsis() {
        TCanvas canvas;
        QRect r = Rect(4, 6, 10, 10);
        QString text = "Hg &Hg";
        // tfCalcRect draws nothing and therefore needs no painter. It keeps the top left corner
        // and sets the size to that of the text; the single & marks the next letter and takes no
        // width.
        canvas.TextRect(r, text, tfCalcRect | tfSingleLine);
        QCOMPARE(r.topLeft(), QPoint(4, 6));
        QCOMPARE(r.width(), canvas.TextWidth("Hg Hg"));
        QCOMPARE(r.height(), canvas.TextHeight("Hg"));
        // A doubled & stands for one visible &, and the line break adds a second line. The width
        // is that of the wider line, the height twice that of one.
        text = "Hg && Hg\nH";
        canvas.TextRect(r, text, tfCalcRect);
        QCOMPARE(r.size(), QSize(canvas.TextWidth("Hg & Hg"), 2 * canvas.TextHeight("Hg")));
        // With tfNoPrefix both & characters are ordinary text and are measured as such.
        canvas.TextRect(r, text, tfCalcRect | tfNoPrefix);
        QCOMPARE(r.width(), canvas.TextWidth("Hg && Hg"));

        // With an ellipsis the line ends inside the rectangle instead of being cut.
        QImage cut = WhiteImage(200, 20), elided = WhiteImage(200, 20);
        QString longText = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
        for (QImage* image : {&cut, &elided}) {
            QPainter painter(image);
            TCanvas::PaintScope scope(&canvas, &painter);
            canvas.Font()->SetColor(clBlack);
            QRect box = Rect(0, 0, 100, 20);
            // Both images are drawn with tfNoClip, so clipping cannot hide an overlong line: the
            // plain text runs past column 100, and only the ellipsis keeps the other one inside.
            canvas.TextRect(box, longText,
                            tfSingleLine | tfNoClip | (image == &elided ? tfEndEllipsis : tfLeft));
        }
        QVERIFY(InkBounds(cut, qRgb(255, 255, 255)).right() > 100);
        QVERIFY(InkBounds(elided, qRgb(255, 255, 255)).right() < 100);
        // The text is passed by reference too; the shortened form is used for drawing and must not
        // reach the caller's string.
        QCOMPARE(longText, QString("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    }

    void japaneseTextUsesAFallbackFont() {
        // Two different ideographs must draw differently: a missing glyph draws the same box.
        QImage first = WhiteImage(40, 20), second = WhiteImage(40, 20);
        TCanvas canvas;
        canvas.Font()->SetColor(clBlack);
        for (auto [image, text] : {std::pair{&first, "東"}, std::pair{&second, "京"}}) {
            QPainter painter(image);
            TCanvas::PaintScope scope(&canvas, &painter);
            canvas.TextOut(2, 2, QString::fromUtf8(text));
        }
        // Rules out two blank images first, which would say nothing about the glyphs.
        QVERIFY(!InkBounds(first, qRgb(255, 255, 255)).isEmpty());
        QVERIFY(first != second);
        // TextOut moves the pen to the end of the text and keeps its y. The canvas serves both
        // images, so the position is that of the second text.
        QCOMPARE(canvas.PenPos(), QPoint(2 + canvas.TextWidth(QString::fromUtf8("京")), 2));
    }

    void japaneseTextIsCentredInALineLikeLatinText() {
        // One line vertically centred in an entry of a list: the fallback font's glyphs stand on
        // the same baseline as Tahoma's and keep clear of both edges.
        TCanvas canvas;
        canvas.Font()->SetColor(clBlack);
        // Keeps the text's background unpainted, so that the ink box measures glyphs and not a
        // filled rectangle.
        canvas.Brush()->SetStyle(bsClear);
        QRect inks[2];
        const char* texts[2] = {"富山県", "Hg"};
        for (int i = 0; i < 2; ++i) {
            QImage image = WhiteImage(80, 19);
            {
                QPainter painter(&image);
                TCanvas::PaintScope scope(&canvas, &painter);
                QRect r(0, 0, 80, 19);
                QString text = QString::fromUtf8(texts[i]);
                canvas.TextRect(r, text, TTextFormats(tfLeft | tfSingleLine | tfVerticalCenter));
            }
            inks[i] = InkBounds(image, qRgb(255, 255, 255));
            QVERIFY(!inks[i].isEmpty());
        }
        const QRect japanese = inks[0], latin = inks[1];
        // The image has rows 0 to 18, so ink within rows 2 to 16 leaves two free rows at the top
        // and two at the bottom.
        QVERIFY2(japanese.top() >= 2 && japanese.bottom() <= 16,
                 qPrintable(QString("ink rows %1..%2").arg(japanese.top()).arg(japanese.bottom())));
        QVERIFY(qAbs(japanese.center().y() - latin.center().y()) <= 2);
    }

    void focusRectIsExclusiveOr_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QRect>("rect");
        for (auto [name, format] :
             {std::pair{"RGB32", QImage::Format_RGB32},
              std::pair{"ARGB32 premultiplied", QImage::Format_ARGB32_Premultiplied}}) {
            QTest::addRow("%s, entry", name) << int(format) << Rect(2, 3, 40, 20);
            QTest::addRow("%s, odd corner", name) << int(format) << Rect(3, 3, 12, 8);
            // A single row is the top and the bottom edge at once. Inverting it once for each edge
            // would restore the pixels and show nothing; the same goes for one column and for the
            // corners of larger rectangles.
            QTest::addRow("%s, one row", name) << int(format) << Rect(2, 4, 9, 5);
            QTest::addRow("%s, one column", name) << int(format) << Rect(6, 2, 7, 11);
            QTest::addRow("%s, one pixel", name) << int(format) << Rect(4, 4, 5, 5);
            // Only the right and bottom edges, column 29 and row 19, lie within the image; the
            // outline has to be cut there without shifting its dots.
            QTest::addRow("%s, beyond the image", name) << int(format) << Rect(-5, -5, 30, 20);
        }
    }
    void focusRectIsExclusiveOr() {
        QFETCH(int, format);
        QFETCH(QRect, rect);
        // A background of many colours, so that XOR is told from any fixed paint.
        QImage original(48, 24, QImage::Format(format));
        for (int y = 0; y < original.height(); ++y)
            for (int x = 0; x < original.width(); ++x)
                original.setPixel(x, y, qRgb(x * 5, y * 10, (x * y) & 0xFF));
        QImage image = original.copy();
        TCanvas canvas;
        QPainter painter(&image);
        TCanvas::PaintScope scope(&canvas, &painter);

        canvas.DrawFocusRect(rect);
        // Ended so that the pixels can be read. The same QPainter object is begun again further
        // down, so the scope, which still refers to it, serves both drawings.
        painter.end();
        int changed = 0;
        const int right = rect.x() + rect.width() - 1, bottom = rect.y() + rect.height() - 1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb before = original.pixel(x, y), after = image.pixel(x, y);
                const bool onOutline = rect.contains(x, y) && (x == rect.x() || x == right ||
                                                               y == rect.y() || y == bottom);
                // The dots follow the parity of x + y in image coordinates, not the distance from
                // the corner. For Rect(3, 3, 12, 8) the corner (3, 3) has sum 6 and is inverted,
                // while (4, 3) has sum 7 and stays.
                const bool dotted = onOutline && ((x + y) % 2 == 0);
                if (dotted) {
                    // Each colour channel is inverted: the pixel at (4, 4) starts as (20, 40, 16)
                    // and becomes (235, 215, 239).
                    QCOMPARE(after & 0xFFFFFF, (before ^ 0xFFFFFF) & 0xFFFFFF);
                    // Alpha must stay out of the exclusive or, since inverting 255 would make the
                    // dots transparent.
                    QCOMPARE(qAlpha(after), 255);
                    ++changed;
                } else {
                    QCOMPARE(after, before);
                }
            }
        }
        QVERIFY(changed > 0);

        painter.begin(&image);
        // Exclusive or undoes itself, so drawing the same rectangle again removes the focus mark
        // without a repaint of what lies beneath.
        canvas.DrawFocusRect(rect);
        painter.end();
        QCOMPARE(image, original);
    }
};

// The palette and the fonts need a GUI application, so the variant without one, as used for the
// database tests, would not do.
QTEST_MAIN(TestGraphics)
#include "test_graphics.moc"
