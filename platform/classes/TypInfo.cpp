/*
 * Answers questions about a class's properties and reads or writes them by name, working from Qt's
 * meta-object. Each class is described once in a cache guarded by a mutex; lists and lookups hand
 * out pointers into it, which callers keep but do not free. Access by name goes through
 * requireProp, which turns a null instance or an unknown name into EPropertyError. The stored and
 * default checks at the end read the class's Q_CLASSINFO entries.
 */
#include "TypInfo.h"

#include <QHash>
#include <QMutex>
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "LayerText.h"

TTypeKind PropertyKind(const QMetaProperty& Prop) {
    const QMetaType type = Prop.metaType();
    if (detail::IsEventType(type)) return tkMethod;
    // Tested before isEnumType, which is true for flag types as well; the other order would report
    // sets as enumerations.
    if (Prop.isFlagType()) return tkSet;
    if (Prop.isEnumType()) return tkEnumeration;
    if (type.flags() & QMetaType::PointerToQObject) return tkClass;
    switch (type.id()) {
        // A Boolean counts as an enumeration, so code that handles tkEnumeration must expect
        // values that have no QMetaEnum.
        case QMetaType::Bool:
            return tkEnumeration;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::SChar:
            return tkInteger;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return tkInt64;
        case QMetaType::Double:
        case QMetaType::Float:
            return tkFloat;
        case QMetaType::QChar:
            return tkWChar;
        case QMetaType::QString:
            return tkUString;
        // A string list is reported as a class although its value is no QObject pointer, so
        // tkClass alone does not justify a cast to one.
        case QMetaType::QStringList:
            return tkClass;
        case QMetaType::QVariant:
            return tkVariant;
        default:
            return tkUnknown;
    }
}

QByteArray PropertyTypeName(const QMetaProperty& Prop) {
    // moc keeps a type name it does not know as a Qt type (a typedef) in the string table, while
    // the meta-type is the underlying one. Read it from the meta-object's data (the layout of
    // revisions 10 to 12: 5 words per property, name then type); the property's name read the
    // same way must match, else we fall back to the meta-type's name.
    const QMetaObject* mo = Prop.enclosingMetaObject();
    const uint* data = mo ? mo->d.data : nullptr;
    const uint* strings = mo ? mo->d.stringdata : nullptr;
    // Word 0 of the data is the revision, word 6 the number of properties the class itself
    // declares and word 7 the place where their entries start.
    if (data && strings && data[0] >= 10 && data[0] <= 12) {
        // The property index counts inherited properties too. With an offset of 5, index 7 is
        // local entry 2, which starts 10 words into the table.
        const int local = Prop.propertyIndex() - mo->propertyOffset();
        if (local >= 0 && local < int(data[6])) {
            const uint* entry = data + data[7] + 5 * local;
            // The string table starts with pairs of offset and length; the offset is in bytes from
            // the start of the table.
            auto text = [strings](uint index) {
                return QByteArray(reinterpret_cast<const char*>(strings) + strings[2 * index],
                                  qsizetype(strings[2 * index + 1]));
            };
            constexpr uint unresolvedType = 0x80000000u;
            // The high bit marks a type given as a string index. When it is clear the entry holds
            // a type id, and the name comes from the meta-type below.
            if (text(entry[0]) == Prop.name() && (entry[1] & unresolvedType))
                return text(entry[1] & ~unresolvedType);
        }
    }
    return QByteArray(Prop.typeName());
}

namespace {
// Property descriptions are made once per class and kept, as compiled type information is.
const std::vector<std::unique_ptr<TPropInfo>>& classProps(PTypeInfo ClassInfo) {
    static QMutex mutex;
    // Node-based, so that a class's list stays where it is while others are added; freed at exit.
    static std::unordered_map<PTypeInfo, std::vector<std::unique_ptr<TPropInfo>>> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.find(ClassInfo);
    if (it != cache.end()) return it->second;
    auto* props = &cache[ClassInfo];
    // Starting at 0 rather than at propertyOffset includes the inherited properties.
    for (int i = 0; i < ClassInfo->propertyCount(); ++i) {
        QMetaProperty p = ClassInfo->property(i);
        if (QByteArray(p.name()) == "objectName") continue;  // QObject's own, not published
        auto info = std::make_unique<TPropInfo>();
        info->Prop = p;
        info->Name = p.name();
        info->Kind = PropertyKind(p);
        props->push_back(std::move(info));
    }
    return *props;
}
}  // namespace

// Gives an empty list and 0 for a null class. Properties beyond MaxPropListSize are dropped
// without an error, and with SortList false the order is that of the meta-object, base classes
// first.
int GetPropList(PTypeInfo ClassInfo, const TTypeKinds& Kinds, TPropList& List, bool SortList) {
    List.clear();
    if (!ClassInfo) return 0;
    for (const auto& info : classProps(ClassInfo))
        if (Kinds.contains(info->Kind) && int(List.size()) < MaxPropListSize)
            List.push_back(info.get());
    if (SortList)
        std::sort(List.begin(), List.end(), [](PPropInfo a, PPropInfo b) {
            return QString::fromLatin1(a->Name).compare(QString::fromLatin1(b->Name),
                                                        Qt::CaseInsensitive) < 0;
        });
    return int(List.size());
}

// Searches in meta-object order without regard to letter case, so "caption" finds Caption.
PPropInfo GetPropInfo(PTypeInfo ClassInfo, const QByteArray& PropName) {
    if (!ClassInfo) return nullptr;
    for (const auto& info : classProps(ClassInfo))
        if (info->Name.compare(PropName, Qt::CaseInsensitive) == 0) return info.get();
    return nullptr;
}

bool IsPublishedProp(const QObject* Instance, const QByteArray& PropName) {
    return Instance && GetPropInfo(Instance->metaObject(), PropName) != nullptr;
}

namespace {
PPropInfo requireProp(const QObject* Instance, const QByteArray& PropName) {
    PPropInfo info = Instance ? GetPropInfo(Instance->metaObject(), PropName) : nullptr;
    if (!info)
        throw EPropertyError(
            LAYER_TEXT("Unknown property: \"%1\".").arg(QString::fromLatin1(PropName)));
    return info;
}

void requireMethodKind(PPropInfo PropInfo) {
    // A null PropInfo raises the same error, with "nil" in place of the name.
    if (!PropInfo || PropInfo->Kind != tkMethod)
        throw EPropertyError(LAYER_TEXT("Property %1 is not an event.")
                                 .arg(QString::fromLatin1(PropInfo ? PropInfo->Name : "nil")));
}
}  // namespace

TMethod GetMethodProp(const QObject* Instance, PPropInfo PropInfo) {
    requireMethodKind(PropInfo);
    QVariant v = PropInfo->Prop.read(Instance);
    // Every event type is a TMethod with no members of its own.
    return *static_cast<const TMethod*>(v.constData());
}

TMethod GetMethodProp(const QObject* Instance, const QByteArray& PropName) {
    return GetMethodProp(Instance, requireProp(Instance, PropName));
}

void SetMethodProp(QObject* Instance, PPropInfo PropInfo, const TMethod& Value) {
    requireMethodKind(PropInfo);
    // The handler is checked against the event's signature before the property is touched. An
    // unassigned value clears the event and needs no check.
    if (Value.Assigned())
        detail::RequireHandler(Value.Data, Value.Code,
                               detail::EventTypeSignature(PropInfo->Prop.metaType()));
    // The variant is made with the property's own event type and only its TMethod part is filled
    // in, so that write receives exactly the type it expects.
    QVariant v(PropInfo->Prop.metaType());
    *static_cast<TMethod*>(v.data()) = Value;
    if (!PropInfo->Prop.write(Instance, v))
        throw EPropertyError(
            LAYER_TEXT("Property %1 cannot be written.").arg(QString::fromLatin1(PropInfo->Name)));
}

void SetMethodProp(QObject* Instance, const QByteArray& PropName, const TMethod& Value) {
    SetMethodProp(Instance, requireProp(Instance, PropName), Value);
}

QVariant GetPropValue(const QObject* Instance, const QByteArray& PropName) {
    return requireProp(Instance, PropName)->Prop.read(Instance);
}

void SetPropValue(QObject* Instance, const QByteArray& PropName, const QVariant& Value) {
    PPropInfo info = requireProp(Instance, PropName);
    // write returns false for a read-only property or a value that cannot be converted to its
    // type; both end in this error.
    if (!info->Prop.write(Instance, Value))
        throw EPropertyError(
            LAYER_TEXT("Invalid value for property %1.").arg(QString::fromLatin1(info->Name)));
}

bool IsStoredProp(const QObject* Instance, const QMetaProperty& Prop) {
    if (!Prop.isStored()) return false;
    const QMetaObject* mo = Instance->metaObject();
    // The search starts at the most derived class, so a descendant can name another method for an
    // inherited property.
    const int index = mo->indexOfClassInfo((QByteArray("stored:") + Prop.name()).constData());
    if (index < 0) return true;
    bool stored = true;
    // A declared method that cannot be called raises an error, since taking the property as stored
    // would hide a misspelt name. The cast is needed because invokeMethod takes a non-const
    // object.
    if (!QMetaObject::invokeMethod(const_cast<QObject*>(Instance), mo->classInfo(index).value(),
                                   Qt::DirectConnection, Q_RETURN_ARG(bool, stored)))
        throw EPropertyError(LAYER_TEXT("Method %1 that tells whether %2 is stored was not found "
                                        "in class %3.")
                                 .arg(QString::fromLatin1(mo->classInfo(index).value()),
                                      QString::fromLatin1(Prop.name()),
                                      QString::fromLatin1(mo->className())));
    return stored;
}

QVariant PropDefault(const QMetaObject* ClassInfo, const QMetaProperty& Prop) {
    const QByteArray key = QByteArray("default:") + Prop.name();
    int index = ClassInfo ? ClassInfo->indexOfClassInfo(key.constData()) : -1;
    const QMetaType type = Prop.metaType();
    if (index < 0) return QVariant(type);  // the type's empty value
    const QString text = QString::fromUtf8(ClassInfo->classInfo(index).value());
    if (Prop.isEnumType() || Prop.isFlagType()) {
        const QMetaEnum e = Prop.enumerator();
        bool ok = false;
        // A flag default may join several keys with '|', while an enumeration takes a single key.
        int value = Prop.isFlagType() ? e.keysToValue(text.toLatin1().constData(), &ok)
                                      : e.keyToValue(text.toLatin1().constData(), &ok);
        // Text that is no key is read as a number, so "2" works too; text that is neither gives 0.
        if (!ok) value = text.toInt();
        QVariant v(type);
        // setValue leaves an int in the variant, and convert then brings it back to the
        // enumeration's type.
        v.setValue(value);
        v.convert(type);
        return v;
    }
    QVariant v(text);
    // The declared text becomes a value of the property's type: "120" gives 120 for an int
    // property.
    v.convert(type);
    return v;
}

bool IsDefaultPropValue(const QObject* Instance, const QMetaProperty& Prop) {
    QVariant value = Prop.read(Instance);
    QVariant def = PropDefault(Instance->metaObject(), Prop);
    // Enumerations and sets are compared by number. Events and object pointers below ignore any
    // declared default: just an unassigned handler or a null pointer counts as default.
    if (Prop.isEnumType() || Prop.isFlagType()) return value.toInt() == def.toInt();
    if (detail::IsEventType(Prop.metaType()))
        return !static_cast<const TMethod*>(value.constData())->Assigned();
    if (Prop.metaType().flags() & QMetaType::PointerToQObject)
        return value.value<QObject*>() == nullptr;
    // Equality, not ordering: a type with == but no < (a QRect) compares unordered.
    return value == def;
}
