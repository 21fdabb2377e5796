/*
 * Converts field values between the types callers use and the form kept in the dataset's record. A
 * field holds no value of its own: reads fetch it from the dataset through RawValue, and writes
 * pass through SetAsVariant and Convert before SetFieldValue. Convert stores integers and booleans
 * as 64-bit integers, floating-point numbers as doubles, and dates and times as text in fixed
 * formats; the As methods turn these back. Values that cannot be converted raise EConvertError,
 * while the numeric getters read null as zero.
 */
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <cmath>
#include <limits>

#include "DB.h"
#include "LayerText.h"

namespace {

// Convert writes and checks with these formats and AsVariant parses with them, so the two
// directions must keep using the same ones.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm:ss");
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

bool IsText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

bool ParseInteger(const QVariant& v, qint64* out) {
    bool ok = false;
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // Only whole doubles pass: 3.0 gives 3 and 3.5 fails. The limit of 9.0e18 stays below the
        // largest qint64, about 9.22e18, because casting a larger double is undefined. NaN and
        // infinity fail here as well.
        if (std::floor(d) != d || std::abs(d) > 9.0e18) return false;
        *out = qint64(d);
        return true;
    }
    *out = IsText(v) ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
    return ok;
}

bool ParseFloat(const QVariant& v, double* out) {
    bool ok = false;
    if (!IsText(v)) {
        *out = v.toDouble(&ok);
        return ok;
    }
    // The C locale is tried first, so "1.5" means the same on any system. Text it rejects gets a
    // second try with the user's own locale.
    const QString text = v.toString().trimmed();
    *out = QLocale::c().toDouble(text, &ok);
    if (!ok) *out = QLocale::system().toDouble(text, &ok);
    return ok;
}

}  // namespace

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
    if (FDataSet) FDataSet->FFields.removeAll(this);
}

// Does not enter the field in the dataset's FFields; Index returns -1 for as long as it is not
// there.
void TField::Setup(TDataSet* ADataSet, TFieldType AType, int ASize, int AFieldNo) {
    FDataSet = ADataSet;
    FDataType = AType;
    FSize = ASize;
    FFieldNo = AFieldNo;
}

void TField::SetFieldName(const QString& Value) { FFieldName = Value; }

int TField::Index() const { return FDataSet ? int(FDataSet->FFields.indexOf(this)) : -1; }

// A width set explicitly wins. Otherwise the width follows the longest usual text: 5 for "False",
// 8 for HH:mm:ss, 19 for a date with time, and the default 10 fits a date. A string without a size
// gets 20.
int TField::DisplayWidth() const {
    if (FDisplayWidth > 0) return FDisplayWidth;
    switch (FDataType) {
        case ftString:
            return FSize > 0 ? FSize : 20;
        case ftLargeint:
            return 15;
        case ftBoolean:
            return 5;
        case ftTime:
            return 8;
        case ftDateTime:
            return 19;
        default:
            return 10;
    }
}

bool TField::IsNumeric() const {
    return FDataType == ftInteger || FDataType == ftLargeint || FDataType == ftFloat ||
           FDataType == ftCurrency;
}

bool TField::IsValidChar(QChar Ch) const {
    // Control characters such as Backspace (8) and Enter (13) must pass, or editing keys would be
    // refused.
    if (Ch.unicode() < 32) return true;
    const bool digitOrSign = (Ch >= QLatin1Char('0') && Ch <= QLatin1Char('9')) ||
                             Ch == QLatin1Char('+') || Ch == QLatin1Char('-');
    // Judges one character, not the whole text: "1-2" passes here character by character and is
    // refused by Convert when the value is set.
    switch (FDataType) {
        case ftInteger:
        case ftLargeint:
            return digitOrSign;
        case ftFloat:
        case ftCurrency:
            // The separators that reading the text accepts (ParseFloat).
            return digitOrSign || Ch == QLatin1Char('.') || Ch == QLatin1Char('e') ||
                   Ch == QLatin1Char('E') || QLocale::system().decimalPoint() == QString(Ch);
        default:
            return true;
    }
}

bool TField::CanModify() const { return !FReadOnly && FDataSet && FDataSet->CanModify(); }

QVariant TField::RawValue() const { return FDataSet ? FDataSet->FieldValue(this) : QVariant(); }

bool TField::IsNull() const { return RawValue().isNull(); }

// Turns a caller's value into the stored form for this field's type, or throws without touching
// the record. An invalid QVariant as the result means null.
QVariant TField::Convert(const QVariant& Value) const {
    if (Value.isNull()) return QVariant();
    // Emptied text is no value: a string field set to "" is null, as a cleared one is; a field of
    // another type (a memo aside) takes blank text as no value.
    if (IsText(Value) && FDataType != ftMemo && FDataType != ftUnknown) {
        const QString text = Value.toString();
        if (FDataType == ftString ? text.isEmpty() : text.trimmed().isEmpty()) return QVariant();
    }
    switch (FDataType) {
        case ftString:
        case ftMemo:
            return Value.typeId() == QMetaType::QByteArray
                       ? QVariant(QString::fromUtf8(Value.toByteArray()))
                       : QVariant(Value.toString());
        case ftInteger:
        case ftLargeint: {
            qint64 n = 0;
            // The int range applies to ftInteger alone: 3000000000 is accepted for ftLargeint but
            // raises an error for ftInteger, whose maximum is 2147483647.
            if (!ParseInteger(Value, &n) ||
                (FDataType == ftInteger &&
                 (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())))
                throw EConvertError(LAYER_TEXT("\"%1\" is not a valid integer value for field %2.")
                                        .arg(Value.toString(), FFieldName));
            // Both integer types are stored as qlonglong; AsVariant narrows ftInteger back to int.
            return QVariant(qlonglong(n));
        }
        case ftFloat:
        case ftCurrency: {
            double d = 0;
            if (!ParseFloat(Value, &d))
                throw EConvertError(LAYER_TEXT("\"%1\" is not a valid number for field %2.")
                                        .arg(Value.toString(), FFieldName));
            return QVariant(d);
        }
        case ftBoolean: {
            // Text must be one of four words once trimmed and lower-cased: " TRUE " is stored as
            // 1, while "yes" raises an error. Other types go through toBool, so any nonzero number
            // becomes 1.
            if (IsText(Value)) {
                const QString t = Value.toString().trimmed().toLower();
                if (t == QLatin1String("true") || t == QLatin1String("1"))
                    return QVariant(qlonglong(1));
                if (t == QLatin1String("false") || t == QLatin1String("0"))
                    return QVariant(qlonglong(0));
                throw EConvertError(LAYER_TEXT("\"%1\" is not a valid boolean value for field %2.")
                                        .arg(Value.toString(), FFieldName));
            }
            return QVariant(qlonglong(Value.toBool() ? 1 : 0));
        }
        case ftDate:
        case ftTime:
        case ftDateTime: {
            const QString format = FDataType == ftDate   ? DateFormat
                                   : FDataType == ftTime ? TimeFormat
                                                         : DateTimeFormat;
            // A QDate or QTime is written in its own format whatever the field type; the field's
            // format applies to a QDateTime. A QDateTime of 2024-03-05 10:20:30 set on an ftDate
            // field is therefore stored as "2024-03-05".
            if (Value.typeId() == QMetaType::QDate) return Value.toDate().toString(DateFormat);
            if (Value.typeId() == QMetaType::QTime) return Value.toTime().toString(TimeFormat);
            if (Value.typeId() == QMetaType::QDateTime) return Value.toDateTime().toString(format);
            const QString text = Value.toString().trimmed();
            bool valid = false;
            // Text is checked but not reformatted: what is stored is the trimmed input. An
            // ftDateTime field also takes a date alone, such as "2024-03-05".
            if (FDataType == ftDate)
                valid = QDate::fromString(text, DateFormat).isValid();
            else if (FDataType == ftTime)
                valid = QTime::fromString(text, TimeFormat).isValid();
            else
                valid = QDateTime::fromString(text, DateTimeFormat).isValid() ||
                        QDate::fromString(text, DateFormat).isValid();
            if (!valid)
                throw EConvertError(
                    LAYER_TEXT("\"%1\" is not a valid date or time for field %2 (%3).")
                        .arg(text, FFieldName, format));
            return text;
        }
        case ftBlob:
            // Text goes in as UTF-8 bytes, the encoding AsString decodes, so a string set on a
            // blob field reads back unchanged.
            return Value.typeId() == QMetaType::QString ? QVariant(Value.toString().toUtf8())
                                                        : QVariant(Value.toByteArray());
        case ftUnknown:
            break;
    }
    return Value;
}

// Undoes Convert for callers: int, bool, QDate, QTime and QDateTime come out of the stored
// integers and text. A value that does not parse in the expected format is returned in its stored
// form, so callers should check the type they receive.
QVariant TField::AsVariant() const {
    const QVariant v = RawValue();
    if (v.isNull()) return QVariant();
    switch (FDataType) {
        case ftInteger:
            if (v.typeId() == QMetaType::LongLong) return QVariant(int(v.toLongLong()));
            break;
        case ftBoolean:
            return QVariant(v.toBool());
        case ftDate: {
            const QDate d = QDate::fromString(v.toString(), DateFormat);
            if (d.isValid()) return d;
            break;
        }
        case ftTime: {
            const QTime t = QTime::fromString(v.toString(), TimeFormat);
            if (t.isValid()) return t;
            break;
        }
        case ftDateTime: {
            const QDateTime t = QDateTime::fromString(v.toString(), DateTimeFormat);
            if (t.isValid()) return t;
            break;
        }
        default:
            break;
    }
    return v;
}

void TField::SetAsVariant(const QVariant& Value) {
    if (!FDataSet) throw EDatabaseError(LAYER_TEXT("Field %1 has no dataset.").arg(FFieldName));
    if (FReadOnly) throw EDatabaseError(LAYER_TEXT("Field %1 cannot be modified.").arg(FFieldName));
    // The other setters end here as well. Convert finishes before SetFieldValue is called, so a
    // value that fails to convert leaves the record as it was.
    FDataSet->SetFieldValue(this, Convert(Value));
}

QString TField::AsString() const {
    const QVariant v = RawValue();
    if (v.isNull()) return QString();
    switch (FDataType) {
        case ftFloat:
        case ftCurrency:
            // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3". The decimal
            // point is a period in any locale, which ParseFloat reads back at its first try. An
            // integer found in such a field is formatted the same way.
            if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
                return QString::number(v.toDouble(), 'g', 15);
            break;
        case ftBoolean:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        default:
            break;
    }
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

void TField::SetAsString(const QString& Value) { SetAsVariant(QVariant(Value)); }

qint64 TField::AsLargeInt() const {
    const QVariant v = RawValue();
    // Null reads as 0 here and in AsFloat; IsNull tells it apart from a real zero.
    if (v.isNull()) return 0;
    qint64 n = 0;
    if (!ParseInteger(v, &n))
        throw EConvertError(LAYER_TEXT("\"%1\" is not a valid integer value for field %2.")
                                .arg(v.toString(), FFieldName));
    return n;
}

int TField::AsInteger() const {
    const qint64 n = AsLargeInt();
    // AsLargeInt accepts the full 64-bit range, so a plain cast could silently change a larger
    // value.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw EConvertError(LAYER_TEXT("\"%1\" is not a valid integer value for field %2.")
                                .arg(QString::number(n), FFieldName));
    return int(n);
}

void TField::SetAsInteger(int Value) { SetAsVariant(QVariant(qlonglong(Value))); }
void TField::SetAsLargeInt(qint64 Value) { SetAsVariant(QVariant(qlonglong(Value))); }

double TField::AsFloat() const {
    const QVariant v = RawValue();
    if (v.isNull()) return 0;
    double d = 0;
    if (!ParseFloat(v, &d))
        throw EConvertError(
            LAYER_TEXT("\"%1\" is not a valid number for field %2.").arg(v.toString(), FFieldName));
    return d;
}

void TField::SetAsFloat(double Value) { SetAsVariant(QVariant(Value)); }

// Does not throw, unlike the numeric getters. Null gives false, and text gives true unless it is
// empty, "0" or "false".
bool TField::AsBoolean() const { return RawValue().toBool(); }
void TField::SetAsBoolean(bool Value) { SetAsVariant(QVariant(Value)); }

QString TField::Text() const { return AsString(); }
void TField::SetText(const QString& Value) { SetAsString(Value); }

// The type is tested before any value is read, so a blob or memo shows its placeholder even when
// null. Text returns the actual contents.
QString TField::DisplayText() const {
    if (FDataType == ftBlob) return QStringLiteral("(BLOB)");
    if (FDataType == ftMemo) return QStringLiteral("(MEMO)");
    return AsString();
}
