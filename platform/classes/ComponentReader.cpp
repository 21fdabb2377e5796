/*
 * Turns form text into a live component tree under one root. ReadRootComponent parses the text,
 * checks the child classes, then lets a ReadSession create children and set properties depth
 * first. References to other components are queued as fixups during that walk and resolved by name
 * afterwards, since a stream may name a component before its block appears. Loaded runs last, and
 * a failure at any stage of the session destroys the children made so far before the exception
 * goes on.
 */
#include "ComponentReader.h"

#include <QFile>
#include <QHash>
#include <QMetaEnum>
#include <QPointer>
#include <limits>

#include "IntegerIdents.h"
#include "LayerText.h"
#include "Streams.h"
#include "TypInfo.h"
#include "classes/detail/FormText_p.h"

using detail::FormError;
using detail::FormObject;
using detail::FormProperty;
using detail::FormValue;

// A failed read never reaches EndReading and Loaded, so an instance that outlives it has both
// flags cleared here, without the set-up work Loaded would do.
void TComponentReader::CancelLoading(TComponent* Component) {
    Component->SetComponentState(Component->ComponentState() &
                                 ~TComponentState(csLoading | csReading));
}

namespace {

[[noreturn]] void fail(int line, const QString& what) { throw EReadError(FormError(line, what)); }

// A registered class must also descend from TComponent; otherwise it is reported as not
// registered.
TComponentClass componentClass(const QByteArray& name, int line) {
    TComponentClass cls = GetClass(QString::fromLatin1(name));
    if (!cls || !cls->inherits(&TComponent::staticMetaObject))
        fail(line, LAYER_TEXT("the class %1 is not registered").arg(QString::fromLatin1(name)));
    return cls;
}

// Every class a stream names is checked before anything is created.
void checkClasses(const FormObject& obj) {
    // Covers the descendants only. The class of the top object matters just when the root has to
    // be created, and is looked up there.
    for (const FormObject& child : obj.children) {
        componentClass(child.className, child.line);
        checkClasses(child);
    }
}

// Tells whether a parsed 64-bit number fits the property's own integer type: 255 fits a UChar and
// 256 does not. Types without a case here accept the whole qint64 range.
bool inRange(int typeId, qint64 n) {
    switch (typeId) {
        case QMetaType::Int:
            return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
        case QMetaType::UInt:
            return n >= 0 && n <= qint64(std::numeric_limits<uint>::max());
        case QMetaType::Short:
            return n >= std::numeric_limits<short>::min() && n <= std::numeric_limits<short>::max();
        case QMetaType::UShort:
            return n >= 0 && n <= std::numeric_limits<ushort>::max();
        case QMetaType::SChar:
            return n >= -128 && n <= 127;
        case QMetaType::UChar:
            return n >= 0 && n <= 255;
        case QMetaType::ULongLong:
            return n >= 0;
        default:
            return true;
    }
}

// Key names are compared without regard to case. The result is reported through ok, because 0 can
// itself be a valid enumeration value.
int enumKey(const QMetaEnum& e, const QString& name, bool& ok) {
    for (int k = 0; k < e.keyCount(); ++k)
        if (name.compare(QLatin1String(e.key(k)), Qt::CaseInsensitive) == 0) {
            ok = true;
            return e.value(k);
        }
    ok = false;
    return 0;
}

class ReadSession {
public:
    explicit ReadSession(TComponent* root) : root(root) {}

    TComponent* root;
    // Guarded pointers turn null when a component is destroyed by other code during the read, so
    // the later loops skip it instead of using a dead pointer.
    QList<QPointer<TComponent>> created;  // children made by this read, in order
    QList<QPointer<TComponent>> loaded;   // every component read, root first

    void readComponent(TComponent* c, const FormObject& obj) {
        // A component's own properties are set before its children exist, so a setter that runs
        // here cannot yet find them.
        for (const FormProperty& p : obj.properties) readProperty(c, p);
        for (const FormObject& childObj : obj.children) {
            // The root owns every child, however deeply nested; the enclosing component c becomes
            // its parent only through SetParentComponent below. A button inside a panel on a form
            // is thus owned by the form.
            TComponent* child =
                TComponent::Create(componentClass(childObj.className, childObj.line), root);
            // Recorded before anything else is done with the child, so a failure in naming it or
            // reading it still destroys it.
            created.append(child);
            child->BeginLoading();
            loaded.append(child);
            // The owner is known since construction, so this checks the name against the root's
            // other components and fills the root's field of that name.
            if (!childObj.name.isEmpty()) child->SetName(childObj.name);
            child->SetParentComponent(c);
            readComponent(child, childObj);
        }
    }

    void resolveFixups() {
        // A stream may name the same component many times: each name is looked up once.
        QHash<QString, TComponent*> resolved;
        for (const Fixup& f : fixups) {
            // The object holding the property may have been destroyed since the reference was
            // queued.
            if (!f.target) continue;
            // Component names ignore case, so Table1 and TABLE1 share one cached lookup.
            const QString key = f.reference.toCaseFolded();
            auto it = resolved.constFind(key);
            if (it == resolved.constEnd()) it = resolved.insert(key, findReference(f.reference));
            TComponent* found = it.value();
            if (!found)
                fail(f.line, LAYER_TEXT("the component %1 named by the property %2 was not found")
                                 .arg(f.reference, QString::fromLatin1(f.propName)));
            const QMetaObject* wanted = f.prop.metaType().metaObject();
            QObject* value = found;
            // The class is tested before the write because the variant below wraps the raw pointer
            // under the property's type without checking it.
            if (!wanted || !found->metaObject()->inherits(wanted) ||
                !f.prop.write(f.target, QVariant(f.prop.metaType(), &value)))
                invalidValue(f.line, f.propName);
        }
    }

private:
    struct Fixup {
        QPointer<QObject> target;
        QMetaProperty prop;
        QByteArray propName;
        QString reference;
        int line;
    };
    std::vector<Fixup> fixups;

    [[noreturn]] static void invalidValue(int line, const QByteArray& name) {
        fail(line, LAYER_TEXT("invalid value for the property %1").arg(QString::fromLatin1(name)));
    }

    static bool sameName(const TComponent* c, const QString& name) {
        return !c->Name().isEmpty() && c->Name().compare(name, Qt::CaseInsensitive) == 0;
    }

    // A plain name means the root itself or one of its components. With two parts, as in
    // Data1.Table1, Data1 is sought first and Table1 among its components; more than two parts are
    // never found.
    TComponent* findReference(const QString& ref) const {
        const QStringList parts = ref.split(QLatin1Char('.'));
        if (parts.size() == 1) return sameName(root, ref) ? root : root->FindComponent(ref);
        if (parts.size() != 2) return nullptr;
        // Owner.Name: the owner is the root, a component of it, or one of the root's owners.
        for (TComponent* x = root; x; x = x->Owner()) {
            TComponent* base = sameName(x, parts[0]) ? x : x->FindComponent(parts[0]);
            // The nearest match for the first part decides: if it lacks the second, the search
            // ends with null and goes no further up the owners.
            if (base) return base->FindComponent(parts[1]);
        }
        return nullptr;
    }

    // Follows a dotted name to the object that holds the last part. For Font.Size the first pass
    // reads the object in Font and makes it the target, and the second finds Size on it and leaves
    // the loop with info describing that property.
    void readProperty(TComponent* c, const FormProperty& p) {
        const QByteArrayList parts = p.name.split('.');
        QObject* target = c;
        PPropInfo info = nullptr;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            info = GetPropInfo(target->metaObject(), parts[i]);
            if (!info)
                fail(p.line, LAYER_TEXT("the class %1 has no property %2")
                                 .arg(QString::fromLatin1(target->metaObject()->className()),
                                      QString::fromLatin1(p.name)));
            if (i + 1 == parts.size()) break;
            QObject* sub = info->Kind == tkClass &&
                                   (info->Prop.metaType().flags() & QMetaType::PointerToQObject)
                               ? info->Prop.read(target).value<QObject*>()
                               : nullptr;
            // Only a persistent object that is not a component may be entered. A null value fails
            // the first cast and is refused as well.
            if (!qobject_cast<TPersistent*>(sub) || qobject_cast<TComponent*>(sub))
                fail(p.line, LAYER_TEXT("the property %1 holds no object with properties")
                                 .arg(QString::fromLatin1(parts.mid(0, i + 1).join('.'))));
            target = sub;
        }
        if (!info->Prop.isWritable())
            fail(p.line,
                 LAYER_TEXT("the property %1 cannot be written").arg(QString::fromLatin1(p.name)));
        QVariant v = convert(target, *info, p);
        if (!v.isValid()) return;  // a reference, set when everything is read
        if (!info->Prop.write(target, v)) invalidValue(p.line, p.name);
    }

    // Returns a value ready to write, or an invalid variant for a component reference that has
    // been queued. A break out of the switch means the value does not suit the property, and ends
    // in invalidValue.
    QVariant convert(QObject* target, const TPropInfo& info, const FormProperty& p) {
        const FormValue& v = p.value;
        const QMetaProperty& prop = info.Prop;
        const QMetaType type = prop.metaType();
        switch (info.Kind) {
            case tkInteger:
            case tkInt64: {
                qint64 n = v.integer;
                int ident = 0;
                // An identifier may stand for a number when IdentToInt knows it for this property
                // type; any other non-number is refused.
                if (v.kind == FormValue::Ident && IdentToInt(PropertyTypeName(prop), v.text, ident))
                    n = ident;
                else if (v.kind != FormValue::Integer)
                    break;
                // Tested on the full 64-bit number before conversion, so 70000 for a short is
                // refused.
                if (!inRange(type.id(), n)) break;
                QVariant result(n);
                if (!result.convert(type)) break;
                return result;
            }
            case tkEnumeration: {
                // Booleans arrive under the enumeration kind but have no QMetaEnum keys to search,
                // so their two words are matched directly.
                if (type.id() == QMetaType::Bool) {
                    if (v.kind != FormValue::Ident) break;
                    if (v.text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                        return QVariant(true);
                    if (v.text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                        return QVariant(false);
                    break;
                }
                bool ok = false;
                int n = 0;
                if (v.kind == FormValue::Ident)
                    n = enumKey(prop.enumerator(), v.text, ok);
                else if (v.kind == FormValue::Integer && inRange(QMetaType::Int, v.integer))
                    // Only a value the enumeration has: any other is no value of its type.
                    n = int(v.integer), ok = prop.enumerator().valueToKey(n) != nullptr;
                if (!ok) break;
                return QVariant(n);
            }
            case tkSet: {
                if (v.kind != FormValue::Set) break;
                int bits = 0;
                for (const QString& name : v.names) {
                    bool ok = false;
                    // Each name adds its bits: elements worth 1 and 4 give 5, and an empty set
                    // gives 0.
                    bits |= enumKey(prop.enumerator(), name, ok);
                    if (!ok)
                        fail(v.line, LAYER_TEXT("%1 is not an element of the property %2")
                                         .arg(name, QString::fromLatin1(p.name)));
                }
                return QVariant(bits);
            }
            case tkFloat:
                if (v.kind == FormValue::Float) return QVariant(v.real);
                // Whole numbers are accepted too, so 12 works where 12.0 is meant.
                if (v.kind == FormValue::Integer) return QVariant(double(v.integer));
                break;
            case tkUString:
                if (v.kind == FormValue::String) return QVariant(v.text);
                break;
            case tkWChar:
                // Counts UTF-16 units, so a character that needs a surrogate pair does not fit.
                if (v.kind == FormValue::String && v.text.size() == 1) return QVariant(v.text[0]);
                break;
            case tkMethod: {
                if (v.kind != FormValue::Ident) break;
                const QByteArray method = v.text.toLatin1();
                // The handler is sought on the root whichever component has the event, and its
                // parameters must match the event type's signature.
                if (detail::FindHandler(root, method, detail::EventTypeSignature(type)) < 0)
                    fail(v.line, LAYER_TEXT("the method %1 of the property %2 was not found in %3")
                                     .arg(v.text, QString::fromLatin1(p.name),
                                          QString::fromLatin1(root->metaObject()->className())));
                // The variant is created with the property's own event type and then filled
                // through a TMethod pointer, so every event type must share TMethod's layout.
                QVariant result(type);
                *static_cast<TMethod*>(result.data()) = TMethod{root, method};
                return result;
            }
            case tkClass:
                if (type.id() == QMetaType::QStringList) {
                    if (v.kind != FormValue::List) break;
                    QStringList list;
                    for (const FormValue& item : v.items) {
                        if (item.kind != FormValue::String) invalidValue(item.line, p.name);
                        list.append(item.text);
                    }
                    return QVariant(list);
                }
                if ((type.flags() & QMetaType::PointerToQObject) && v.kind == FormValue::Ident) {
                    // Stores target rather than the component, so a reference inside a nested
                    // object is later written to that object.
                    fixups.push_back(Fixup{target, prop, p.name, v.text, v.line});
                    return QVariant();
                }
                break;
            default:
                fail(p.line, LAYER_TEXT("the property %1 has a type that cannot be read")
                                 .arg(QString::fromLatin1(p.name)));
        }
        invalidValue(v.line, p.name);
    }
};

}  // namespace

TComponent* TComponentReader::ReadRootComponent(TComponent* Instance) {
    const QByteArray text = FStream.ReadRemaining(detail::MaxFormTextSize);
    qsizetype pos = 0;
    const FormObject tree = detail::ParseFormObject(text, pos);
    // Moves back over what was read but not parsed: with 500 bytes read and 320 used, the offset
    // is -180. Another object can then be read from there.
    FStream.Seek(pos - text.size(), TSeekOrigin::soCurrent);
    // Must come before the root is created or changed, so an unknown child class leaves nothing to
    // undo.
    checkClasses(tree);

    TComponent* root = Instance;
    if (!root) root = TComponent::Create(componentClass(tree.className, tree.line), nullptr);
    ReadSession session(root);
    try {
        root->BeginLoading();
        session.loaded.append(root);
        if (!tree.name.isEmpty()) root->SetName(tree.name);
        session.readComponent(root, tree);
        session.resolveFixups();
        // All components leave the reading state before the first Loaded runs. During that second
        // pass, those later in the list are still marked csLoading.
        for (TComponent* c : session.loaded)
            if (c) c->EndReading();
        for (TComponent* c : session.loaded)
            if (c) c->Loaded();
    } catch (...) {
        // Newest first, so nested children go before the components that enclose them, and all go
        // before a root created here. Entries already destroyed yield null, which delete ignores.
        for (qsizetype i = session.created.size() - 1; i >= 0; --i)
            delete session.created[i].data();
        if (!Instance)
            delete root;
        else
            CancelLoading(root);
        throw;
    }
    return root;
}

void InitInheritedComponent(TComponent* Instance, const QString& ResourcePath) {
    if (!Instance) throw EComponentError(LAYER_TEXT("No component was given to read into."));
    QFile file(ResourcePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EResNotFound(LAYER_TEXT("Resource %1 not found.").arg(ResourcePath));
    // The size is checked before the file is loaded into memory.
    if (file.size() > detail::MaxFormTextSize)
        throw EReadError(LAYER_TEXT("The stream is too large to read (%1 bytes; at most %2).")
                             .arg(file.size())
                             .arg(detail::MaxFormTextSize));
    TMemoryStream stream;
    stream.WriteBytes(file.readAll());
    // Writing leaves the position at the end, so it is moved back to the start for reading.
    stream.SetPosition(0);
    stream.ReadComponent(Instance);
}
