/*
 * Converts between form text and a tree of FormObject values. Parsing runs in two layers: Lexer
 * turns bytes into one current token at a time, and Parser, a recursive descent over those tokens,
 * builds objects, properties and values from them. Each parsing method expects the current token
 * to be the first of its construct and leaves the token after it current, except at the root's
 * end. Any error is thrown as EReadError with the line of the current token. FormString goes the
 * other way and produces string literals that the lexer reads back to the same text.
 */
#include <QStringDecoder>

#include "LayerText.h"
#include "SysUtils.h"
#include "classes/detail/FormText_p.h"

namespace detail {

QString FormError(int Line, const QString& What) {
    return LAYER_TEXT("Error reading the component stream at line %1: %2").arg(Line).arg(What);
}

namespace {

// Compares against plain ASCII ranges, so the result does not depend on the locale and bytes of
// 0x80 and above never belong to a name.
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Lexer {
public:
    enum Token { EndOfText, Ident, Integer, Float, String, Symbol };

    Lexer(const QByteArray& text, qsizetype pos) : s(text), p(pos) {
        // The mark is skipped just at offset 0; a parse that starts further into the text never
        // looks for one.
        if (p == 0 && s.startsWith("\xEF\xBB\xBF")) p = 3;  // a UTF-8 byte order mark
    }

    // The current token. token tells which of the value fields below is valid; the others keep
    // whatever an earlier token left in them.
    Token token = EndOfText;
    int tokenLine = 1;
    QByteArray ident;
    qint64 integer = 0;
    double real = 0;
    QString string;
    char symbol = 0;

    qsizetype position() const { return p; }

    [[noreturn]] void fail(const QString& what) const {
        throw EReadError(FormError(tokenLine, what));
    }

    bool isKeyword(const char* word) const {
        return token == Ident && ident.compare(word, Qt::CaseInsensitive) == 0;
    }

    // The one place where line is advanced. That is enough because no token can contain a line
    // break: a quoted string that meets one is an error. Lines are counted from the position where
    // the lexer started.
    void skipWhite() {
        while (p < s.size()) {
            const char c = s[p];
            if (c == '\n') {
                ++line;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                break;
            }
            ++p;
        }
    }

    void next() {
        skipWhite();
        tokenLine = line;
        if (p >= s.size()) {
            token = EndOfText;
            return;
        }
        const char c = s[p];
        if (isIdentStart(c)) return readIdent();
        // A sign belongs to a number just when a digit or $ follows directly. So +5 is a number,
        // while the plus in 'a' + 'b' falls through to the symbols below, and a lone minus is an
        // invalid character.
        if (isDigit(c) || c == '$' ||
            ((c == '-' || c == '+') && p + 1 < s.size() && (isDigit(s[p + 1]) || s[p + 1] == '$')))
            return readNumber();
        if (c == '\'' || c == '#') return readString();
        if (QByteArrayView("=:[](),+").contains(c)) {
            token = Symbol;
            symbol = c;
            ++p;
            return;
        }
        if (uchar(c) >= 0x20 && uchar(c) < 0x7F)
            fail(LAYER_TEXT("invalid character '%1'").arg(QLatin1Char(c)));
        fail(LAYER_TEXT("invalid character (byte %1)").arg(uchar(c), 2, 16, QLatin1Char('0')));
    }

private:
    // Held by reference, so the text must outlive the lexer.
    const QByteArray& s;
    qsizetype p;
    int line = 1;

    // Reads a dotted name as a single token, so Font.Name arrives whole. A dot that no name
    // follows is left unread and fails as an invalid character on the next call. The length limit
    // counts the whole dotted name.
    void readIdent() {
        const qsizetype start = p;
        for (;;) {
            while (p < s.size() && isIdentChar(s[p])) ++p;
            // A dot joins the parts of a dotted name (Font.Name).
            if (p + 1 < s.size() && s[p] == '.' && isIdentStart(s[p + 1])) {
                ++p;
                continue;
            }
            break;
        }
        if (p - start > MaxFormIdentLength)
            fail(LAYER_TEXT("a name is longer than %1 characters").arg(MaxFormIdentLength));
        ident = s.mid(start, p - start);
        token = Ident;
    }

    void readNumber() {
        const qsizetype start = p;
        bool negative = false;
        if (s[p] == '-' || s[p] == '+') negative = s[p++] == '-';
        const bool hex = s[p] == '$';
        bool isFloat = false;
        if (hex) {
            ++p;
            while (p < s.size() && isHexDigit(s[p])) ++p;
        } else {
            while (p < s.size() && isDigit(s[p])) ++p;
            if (p + 1 < s.size() && s[p] == '.' && isDigit(s[p + 1])) {
                isFloat = true;
                ++p;
                while (p < s.size() && isDigit(s[p])) ++p;
            }
            if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
                // Looks ahead with q and moves p only once a digit is found, so an incomplete
                // exponent such as 1e leaves the e in place for the check below to refuse.
                qsizetype q = p + 1;
                if (q < s.size() && (s[q] == '-' || s[q] == '+')) ++q;
                if (q < s.size() && isDigit(s[q])) {
                    isFloat = true;
                    p = q;
                    while (p < s.size() && isDigit(s[p])) ++p;
                }
            }
        }
        // A number must not run straight into a name or a dot: 12abc, 1. and 1.2.3 all stop here
        // instead of being split into two tokens.
        if (p < s.size() && (isIdentChar(s[p]) || s[p] == '.')) fail(LAYER_TEXT("invalid number"));
        if (p - start > 64) fail(LAYER_TEXT("a number is too long"));
        QByteArray text = s.mid(start, p - start);
        bool ok = false;
        if (isFloat) {
            real = text.toDouble(&ok);
            token = Float;
        } else if (hex) {
            // Drops the sign, if there is one, together with the $: -$10 leaves "10", read as 16
            // and then negated to -16. The magnitude is limited to the largest qint64, so the
            // negation cannot overflow. A $ without digits fails the conversion.
            const QByteArray digits = text.mid(negative || text[0] == '+' ? 2 : 1);
            const quint64 magnitude = digits.toULongLong(&ok, 16);
            ok = ok && magnitude <= quint64(std::numeric_limits<qint64>::max());
            integer = negative ? -qint64(magnitude) : qint64(magnitude);
            token = Integer;
        } else {
            integer = text.toLongLong(&ok);
            token = Integer;
        }
        if (!ok) fail(LAYER_TEXT("the number %1 is out of range").arg(QString::fromLatin1(text)));
    }

    // Joins adjacent quoted pieces and # codes into one token as long as nothing stands between
    // them: 'a'#13#10'b' gives four characters.
    void readString() {
        string.clear();
        while (p < s.size() && (s[p] == '\'' || s[p] == '#')) {
            if (s[p] == '\'') {
                QByteArray bytes;
                ++p;
                for (;;) {
                    if (p >= s.size() || s[p] == '\n' || s[p] == '\r')
                        fail(LAYER_TEXT("unterminated string"));
                    if (s[p] == '\'') {
                        // A doubled quote stands for one apostrophe, so 'it''s' reads as it's. In
                        // '' the second quote has no third behind it and closes an empty string.
                        if (p + 1 < s.size() && s[p + 1] == '\'') {
                            bytes += '\'';
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    bytes += s[p++];
                }
                // Each quoted piece is decoded by itself, so a multi-byte character must lie
                // complete within one piece.
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                QString part = decoder(bytes);
                if (decoder.hasError()) fail(LAYER_TEXT("a string is not valid UTF-8 text"));
                string += part;
            } else {
                ++p;
                const bool hex = p < s.size() && s[p] == '$';
                if (hex) ++p;
                const qsizetype start = p;
                while (p < s.size() && (hex ? isHexDigit(s[p]) : isDigit(s[p]))) ++p;
                // Eight digits are the most allowed, which even in hexadecimal fits a 32-bit uint,
                // so the conversion cannot overflow before the range check.
                bool ok = p > start && p - start <= 8;
                const uint code = ok ? s.mid(start, p - start).toUInt(&ok, hex ? 16 : 10) : 0;
                if (!ok || code > 0x10FFFF) fail(LAYER_TEXT("invalid character code in a string"));
                if (code > 0xFFFF) {
                    const char32_t cp = code;
                    string += QString::fromUcs4(&cp, 1);
                } else {
                    // Two codes that form a surrogate pair, such as #55357#56832, therefore join
                    // into one character in the result.
                    string += QChar(char16_t(code));  // a lone surrogate stays one code unit
                }
            }
        }
        token = String;
    }
};

class Parser {
public:
    Parser(const QByteArray& text, qsizetype pos) : lex(text, pos) {}

    // Moves pos past the object and the white space behind it, so that a caller can go on with
    // whatever follows. When parsing throws, pos keeps its old value.
    FormObject parseRoot(qsizetype& pos) {
        lex.next();
        FormObject root = parseObject(1);
        lex.skipWhite();
        pos = lex.position();
        return root;
    }

private:
    Lexer lex;
    // Both counters run over the whole tree, not per object, so the limits bound the total work
    // for one root.
    int objects = 0;
    int properties = 0;

    QString describe() const {
        switch (lex.token) {
            case Lexer::EndOfText:
                return LAYER_TEXT("the end of the text");
            case Lexer::Ident:
                return QString::fromLatin1(lex.ident);
            case Lexer::Symbol:
                return QStringLiteral("'%1'").arg(QLatin1Char(lex.symbol));
            default:
                return LAYER_TEXT("a value");
        }
    }

    [[noreturn]] void expected(const QString& what) const {
        lex.fail(LAYER_TEXT("%1 expected but %2 found").arg(what, describe()));
    }

    // Refuses dotted names, which are meant for property names and values, and moves on to the
    // next token after a match.
    QByteArray expectSimpleIdent(const QString& what) {
        if (lex.token != Lexer::Ident || lex.ident.contains('.')) expected(what);
        QByteArray result = lex.ident;
        lex.next();
        return result;
    }

    bool isSymbol(char c) const { return lex.token == Lexer::Symbol && lex.symbol == c; }

    // Reads from the object keyword to the matching end. The depth is checked before any child is
    // parsed, which bounds the recursion.
    FormObject parseObject(int depth) {
        if (lex.isKeyword("inherited") || lex.isKeyword("inline"))
            lex.fail(LAYER_TEXT("inherited and inline objects are not supported"));
        if (!lex.isKeyword("object")) expected(QStringLiteral("'object'"));
        if (depth > MaxFormDepth)
            lex.fail(LAYER_TEXT("objects are nested deeper than %1 levels").arg(MaxFormDepth));
        if (++objects > MaxFormObjects)
            lex.fail(LAYER_TEXT("the stream holds more than %1 objects").arg(MaxFormObjects));
        FormObject obj;
        obj.line = lex.tokenLine;
        lex.next();
        // The first name can be either part. In "object Button1: TButton" the colon shows that it
        // was the component's name; in "object TButton" it is the class.
        QByteArray first = expectSimpleIdent(LAYER_TEXT("a class name"));
        if (isSymbol(':')) {
            lex.next();
            obj.name = QString::fromLatin1(first);
            obj.className = expectSimpleIdent(LAYER_TEXT("a class name"));
        } else {
            obj.className = first;
        }
        // Properties come before children, so a property after a nested object is an error at the
        // end check. The unsupported keywords stop this loop as well, which lets parseObject
        // reject them with its own message.
        while (lex.token == Lexer::Ident && !lex.isKeyword("end") && !lex.isKeyword("object") &&
               !lex.isKeyword("inherited") && !lex.isKeyword("inline")) {
            if (++properties > MaxFormProperties)
                lex.fail(
                    LAYER_TEXT("the stream holds more than %1 properties").arg(MaxFormProperties));
            FormProperty prop;
            prop.line = lex.tokenLine;
            prop.name = lex.ident;
            lex.next();
            if (!isSymbol('=')) expected(QStringLiteral("'='"));
            lex.next();
            prop.value = parseValue(true);
            obj.properties.push_back(std::move(prop));
        }
        while (lex.isKeyword("object") || lex.isKeyword("inherited") || lex.isKeyword("inline"))
            obj.children.push_back(parseObject(depth + 1));
        if (!lex.isKeyword("end")) expected(QStringLiteral("'end'"));
        // Reading on after the root's end would pull in bytes that lie behind the object and might
        // not be form text at all.
        if (depth > 1) lex.next();  // the root's `end` is the last token read
        return obj;
    }

    // compound is false for the items of a list, so sets and lists cannot stand inside a list and
    // the recursion goes one level deep at most.
    FormValue parseValue(bool compound) {
        FormValue v;
        v.line = lex.tokenLine;
        switch (lex.token) {
            case Lexer::Integer:
                v.kind = FormValue::Integer;
                v.integer = lex.integer;
                lex.next();
                return v;
            case Lexer::Float:
                v.kind = FormValue::Float;
                v.real = lex.real;
                lex.next();
                return v;
            case Lexer::String:
                v.kind = FormValue::String;
                v.text = lex.string;
                lex.next();
                // A string may be continued with plus signs, over several lines too: 'ab' + 'cd'
                // becomes abcd.
                while (isSymbol('+')) {
                    lex.next();
                    if (lex.token != Lexer::String) expected(LAYER_TEXT("a string"));
                    v.text += lex.string;
                    lex.next();
                }
                return v;
            case Lexer::Ident:
                // Enumeration keys, True and False, colour names, component references and handler
                // names all arrive as Ident; the parser does not tell them apart.
                v.kind = FormValue::Ident;
                v.text = QString::fromLatin1(lex.ident);
                lex.next();
                return v;
            default:
                break;
        }
        if (compound && isSymbol('[')) {
            v.kind = FormValue::Set;
            lex.next();
            if (!isSymbol(']')) {
                // [] is accepted as the empty set, but after a comma another element must follow,
                // so [a,] fails.
                for (;;) {
                    v.names.append(
                        QString::fromLatin1(expectSimpleIdent(LAYER_TEXT("a set element"))));
                    if (isSymbol(']')) break;
                    if (!isSymbol(',')) expected(QStringLiteral("','"));
                    lex.next();
                }
            }
            lex.next();
            return v;
        }
        if (compound && isSymbol('(')) {
            v.kind = FormValue::List;
            // Items are separated by white space alone. The end of the text is no value, so a
            // missing bracket raises an error rather than looping.
            lex.next();
            while (!isSymbol(')')) v.items.push_back(parseValue(false));
            lex.next();
            return v;
        }
        expected(LAYER_TEXT("a property value"));
    }
};

}  // namespace

FormObject ParseFormObject(const QByteArray& Text, qsizetype& Pos) {
    Parser parser(Text, Pos);
    return parser.parseRoot(Pos);
}

// Printable runs go inside quotes as UTF-8, everything else as decimal # codes outside them: a,
// line feed, b becomes 'a'#10'b'.
QByteArray FormString(const QString& Value) {
    QByteArray out;
    bool quoted = false;
    // Emits a quote only when the state changes, so each run is opened and closed once.
    const auto setQuoted = [&](bool q) {
        if (q != quoted) out += '\'';
        quoted = q;
    };
    for (qsizetype i = 0; i < Value.size(); ++i) {
        char32_t code = Value[i].unicode();
        qsizetype units = 1;
        // A valid surrogate pair is handled as one character and takes two units; a lone surrogate
        // counts as unprintable and is written as its code.
        if (Value[i].isHighSurrogate() && i + 1 < Value.size() && Value[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(Value[i], Value[i + 1]);
            units = 2;
        }
        const bool printable =
            code >= 0x20 && code != 0x7F && !QChar::isSurrogate(code) && QChar::isPrint(code);
        if (printable) {
            setQuoted(true);
            if (code == '\'')
                out += "''";
            else
                out += Value.mid(i, units).toUtf8();
        } else {
            setQuoted(false);
            out += '#' + QByteArray::number(uint(code));
        }
        i += units - 1;
    }
    if (out.isEmpty()) return "''";
    setQuoted(false);
    return out;
}

}  // namespace detail
