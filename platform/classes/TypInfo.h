#pragma once
// Run-time type information on published properties (the Q_PROPERTYs of a class).
//
// Kinds: a property of an event type (CUSTLIST_EVENT_TYPE) is tkMethod, a Q_ENUM is
// tkEnumeration, a Q_FLAG is tkSet, a pointer to a QObject is tkClass.
// Defaults: a class declares a property's default with Q_CLASSINFO("default:Width", "120");
// the most derived declaration wins. Without one, the default is the type's empty value
// (0, False, '', an empty list, no handler, no object).

#include <QMetaProperty>
#include <QVariant>
#include <vector>

#include "Component.h"

enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
};
using TTypeKinds = QList<TTypeKind>;
inline const TTypeKinds tkAny = {tkInteger, tkChar,    tkEnumeration, tkFloat,  tkString,
                                 tkSet,     tkClass,   tkMethod,      tkWChar,  tkLString,
                                 tkWString, tkVariant, tkInt64,       tkUString};
inline const TTypeKinds tkMethods = {tkMethod};
inline const TTypeKinds tkProperties = {tkInteger, tkChar,  tkEnumeration, tkFloat,   tkString,
                                        tkSet,     tkClass, tkWChar,       tkLString, tkWString,
                                        tkVariant, tkInt64, tkUString};

// The description of one published property of a class.
struct TPropInfo {
    QMetaProperty Prop;
    QByteArray Name;
    TTypeKind Kind = tkUnknown;
};
using PPropInfo = const TPropInfo*;
using PTypeInfo = const QMetaObject*;  // a class's type information is its meta-object

// The largest number of properties a property list holds.
inline constexpr int MaxPropListSize = 16380;
using TPropList = std::vector<PPropInfo>;

TTypeKind PropertyKind(const QMetaProperty& Prop);
// The property's type as declared in its Q_PROPERTY, typedef names kept ("TColor", where
// QMetaProperty::typeName() gives "int").
QByteArray PropertyTypeName(const QMetaProperty& Prop);

// Fills List with the published properties of ClassInfo whose kind is in Kinds, sorted by name
// when SortList is set; returns their count. The descriptions live as long as the program.
int GetPropList(PTypeInfo ClassInfo, const TTypeKinds& Kinds, TPropList& List,
                bool SortList = true);
PPropInfo GetPropInfo(PTypeInfo ClassInfo, const QByteArray& PropName);  // nullptr when absent
bool IsPublishedProp(const QObject* Instance, const QByteArray& PropName);

TMethod GetMethodProp(const QObject* Instance, PPropInfo PropInfo);
TMethod GetMethodProp(const QObject* Instance, const QByteArray& PropName);
void SetMethodProp(QObject* Instance, PPropInfo PropInfo, const TMethod& Value);
void SetMethodProp(QObject* Instance, const QByteArray& PropName, const TMethod& Value);

QVariant GetPropValue(const QObject* Instance, const QByteArray& PropName);
void SetPropValue(QObject* Instance, const QByteArray& PropName, const QVariant& Value);

// Is the property written for Instance? It is when it is STORED and, where the class names a
// const Q_INVOKABLE method returning bool with Q_CLASSINFO("stored:Color", "IsColorStored"),
// that method says so (a control's colour is not written while it follows its parent's).
bool IsStoredProp(const QObject* Instance, const QMetaProperty& Prop);

// The property's declared (or empty) default for the class of Instance.
QVariant PropDefault(const QMetaObject* ClassInfo, const QMetaProperty& Prop);
// Does the property's current value on Instance equal its default?
bool IsDefaultPropValue(const QObject* Instance, const QMetaProperty& Prop);
