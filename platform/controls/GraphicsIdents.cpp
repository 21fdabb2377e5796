// Colour and character-set names as the form text writes them (Color = clBtnFace).
#include "Graphics.h"
#include "IntegerIdents.h"

namespace {
// The constant exists for its initializer: the lambda runs once, during static initialization, and
// registers both name tables without a call from elsewhere. IdentToColor and RegisterIntegerIdents
// therefore run at that stage too, and must not rely on statics of other source files that may not
// be constructed yet.
const bool registered = [] {
    static const char* const colorNames[] = {"clBlack",         "clMaroon",
                                             "clGreen",         "clOlive",
                                             "clNavy",          "clPurple",
                                             "clTeal",          "clGray",
                                             "clSilver",        "clRed",
                                             "clLime",          "clYellow",
                                             "clBlue",          "clFuchsia",
                                             "clAqua",          "clWhite",
                                             "clNone",          "clDefault",
                                             "clScrollBar",     "clBackground",
                                             "clActiveCaption", "clInactiveCaption",
                                             "clMenu",          "clWindow",
                                             "clWindowFrame",   "clMenuText",
                                             "clWindowText",    "clCaptionText",
                                             "clActiveBorder",  "clInactiveBorder",
                                             "clAppWorkSpace",  "clHighlight",
                                             "clHighlightText", "clBtnFace",
                                             "clBtnShadow",     "clGrayText",
                                             "clBtnText",       "clInactiveCaptionText",
                                             "clBtnHighlight",  "cl3DDkShadow",
                                             "cl3DLight",       "clInfoText",
                                             "clInfoBk"};
    // Filled in the order of colorNames, each entry pairing a number with the spelling used in the
    // form text.
    QList<TIdentMapEntry> colors;
    for (const char* name : colorNames) {
        int value = 0;
        // The numbers come from IdentToColor, so this table holds names alone and cannot disagree
        // with it about a value. A name it does not accept is left out without an error.
        if (IdentToColor(QString::fromLatin1(name), value))
            colors.append({value, QString::fromLatin1(name)});
    }
    RegisterIntegerIdents("TColor", colors);
    // Character sets need no lookup: each constant is paired directly with its own spelling.
    RegisterIntegerIdents("TFontCharset", {{ANSI_CHARSET, QStringLiteral("ANSI_CHARSET")},
                                           {DEFAULT_CHARSET, QStringLiteral("DEFAULT_CHARSET")},
                                           {SHIFTJIS_CHARSET, QStringLiteral("SHIFTJIS_CHARSET")}});
    return true;
}();
}  // namespace
