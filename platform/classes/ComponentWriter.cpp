/*
 * Walks a component tree and renders it as indented form text, properties first and then children.
 * Recursion runs two ways: writeComponent goes down through the children, while writeProperties
 * goes down through owned objects, whose properties become dotted names in the enclosing
 * component's block. The whole text is gathered in memory and handed to the stream in one call at
 * the end, so an exception raised while it is being built leaves the stream untouched.
 */
#include "ComponentWriter.h"

#include <QLocale>
#include <QMetaEnum>
#include <cmath>

#include "IntegerIdents.h"
#include "LayerText.h"
#include "Streams.h"
#include "TypInfo.h"
#include "classes/detail/FormText_p.h"

// Reads the whole state, changes one flag and stores it back, so the component's other flags
// survive.
void TComponentWriter::SetWriting(TComponent* Component, bool Writing) {
    TComponentState state = Component->ComponentState();
    state.setFlag(csWriting, Writing);
    Component->SetComponentState(state);
}

namespace {

// Owned objects inside owned objects are followed this deep (Font.Style is two levels).
constexpr int MaxNestedObjects = 8;

class TextWriter {
public:
    explicit TextWriter(TComponent* root) : root(root) {}
    QByteArray text;

    // Appends one object block and recurses for the children, each two spaces further in. The root
    // has depth 0, so the check admits MaxFormDepth levels, the same number the parser in
    // FormText.cpp accepts counting from 1. mark is passed in because SetWriting is private to
    // TComponentWriter.
    void writeComponent(TComponent* c, int depth,
                        const std::function<void(TComponent*, bool)>& mark) {
        if (depth >= detail::MaxFormDepth)
            throw EWriteError(LAYER_TEXT("Components are nested deeper than %1 levels.")
                                  .arg(detail::MaxFormDepth));
        const QByteArray indent(2 * depth, ' ');
        text += indent + "object ";
        if (!c->Name().isEmpty()) text += c->Name().toLatin1() + ": ";
        text += QByteArray(c->metaObject()->className()) + '\n';
        mark(c, true);
        try {
            writeProperties(c, c, QByteArray(), indent + "  ", 0);
            c->GetChildren([&](TComponent* child) { writeComponent(child, depth + 1, mark); },
                           root);
        } catch (...) {
            // The flag must come off on failure too, or the component would stay in the writing
            // state after the error has left.
            mark(c, false);
            throw;
        }
        mark(c, false);
        text += indent + "end\n";
    }

private:
    TComponent* root;

    [[noreturn]] static void unwritable(const QObject* obj, const QByteArray& name) {
        throw EWriteError(LAYER_TEXT("The property %1 of %2 has a type that cannot be written.")
                              .arg(QString::fromLatin1(name),
                                   QString::fromLatin1(obj->metaObject()->className())));
    }

    // An empty result means the component cannot be named from this root, and the caller then
    // drops the property. The root is tested first, so it goes by its bare name even when it has
    // an owner itself.
    QString referenceName(TComponent* c) const {
        if (c->Name().isEmpty()) return QString();
        if (c == root || c->Owner() == root) return c->Name();
        if (c->Owner() && !c->Owner()->Name().isEmpty())
            return c->Owner()->Name() + QLatin1Char('.') + c->Name();
        return QString();
    }

    void writeProperties(TComponent* component, QObject* obj, const QByteArray& prefix,
                         const QByteArray& indent, int level) {
        const QMetaObject* mo = obj->metaObject();
        for (int i = 0; i < mo->propertyCount(); ++i) {
            const QMetaProperty prop = mo->property(i);
            const QByteArray name = prop.name();
            // "Name" is skipped just for the component itself, whose name is already in the object
            // line. In an owned object, as with Font.Name, it is an ordinary property.
            if (name == "objectName" || (obj == component && name == "Name")) continue;
            if (!prop.isReadable() || !IsStoredProp(obj, prop)) continue;
            const TTypeKind kind = PropertyKind(prop);
            if (kind == tkClass && (prop.metaType().flags() & QMetaType::PointerToQObject)) {
                QObject* value = prop.read(obj).value<QObject*>();
                if (!value) continue;
                if (auto* ref = qobject_cast<TComponent*>(value)) {
                    const QString refName = prop.isWritable() ? referenceName(ref) : QString();
                    if (!refName.isEmpty())
                        text += indent + prefix + name + " = " + refName.toLatin1() + '\n';
                } else if (qobject_cast<TPersistent*>(value)) {
                    // level is 0 for the component's own properties, so eight levels pass and a
                    // ninth throws. Objects that point back to each other end here instead of
                    // recursing forever.
                    if (level + 1 > MaxNestedObjects)
                        throw EWriteError(LAYER_TEXT("Objects are nested deeper than %1 levels "
                                                     "in the property %2.")
                                              .arg(MaxNestedObjects)
                                              .arg(QString::fromLatin1(prefix + name)));
                    // An owned object needs no setter, since its own properties are what gets
                    // written; this is why the branch comes before the isWritable test below.
                    writeProperties(component, value, prefix + name + '.', indent, level + 1);
                }
                continue;
            }
            if (!prop.isWritable() || IsDefaultPropValue(obj, prop)) continue;
            if (kind == tkMethod) {
                // Copied, because the QVariant holding the method value is a temporary that dies
                // with this statement.
                const TMethod m = *static_cast<const TMethod*>(prop.read(obj).constData());
                const char* signature = detail::EventTypeSignature(prop.metaType());
                if (m.Data != root || detail::FindHandler(root, m.Code, signature) < 0) continue;
                text += indent + prefix + name + " = " + m.Code + '\n';
                continue;
            }
            text += indent + prefix + name + " = ";
            writeValue(obj, prop, kind, name, indent);
            text += '\n';
        }
    }

    void writeValue(const QObject* obj, const QMetaProperty& prop, TTypeKind kind,
                    const QByteArray& name, const QByteArray& indent) {
        const QVariant value = prop.read(obj);
        switch (kind) {
            case tkInteger:
            case tkInt64: {
                QString ident;
                if (prop.metaType().id() == QMetaType::Int &&
                    IntToIdent(PropertyTypeName(prop), value.toInt(), ident)) {
                    text += ident.toLatin1();
                    return;
                }
                text += prop.metaType().id() == QMetaType::ULongLong
                            ? QByteArray::number(value.toULongLong())
                            : QByteArray::number(value.toLongLong());
                return;
            }
            case tkEnumeration: {
                if (prop.metaType().id() == QMetaType::Bool) {
                    text += value.toBool() ? "True" : "False";
                    return;
                }
                const int v = value.toInt();
                const char* key = prop.enumerator().valueToKey(v);
                text += key ? QByteArray(key) : QByteArray::number(v);
                return;
            }
            case tkSet: {
                const QMetaEnum e = prop.enumerator();
                const uint v = value.toUInt();
                // Takes single-bit keys and skips combined ones and second names for a bit already
                // covered. With A=1, B=2 and AB=3, the value 3 gives [A, B]. The value 5 covers
                // just bit 1, and since bit 4 has no key it raises the error rather than being
                // lost.
                uint covered = 0;
                QByteArrayList keys;
                for (int k = 0; k < e.keyCount(); ++k) {
                    const uint bit = uint(e.value(k));
                    if (bit != 0 && (bit & (bit - 1)) == 0 && (v & bit) && !(covered & bit)) {
                        keys.append(e.key(k));
                        covered |= bit;
                    }
                }
                if (covered != v) unwritable(obj, name);
                text += '[' + keys.join(", ") + ']';
                return;
            }
            case tkFloat: {
                const double d = value.toDouble();
                if (!std::isfinite(d)) unwritable(obj, name);
                QByteArray number = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
                // 5.0 is formatted as "5", which the lexer would read back as an integer; ".0"
                // keeps it a float. A form such as 1e+20 is already recognised by its exponent.
                if (!number.contains('.') && !number.contains('e')) number += ".0";
                text += number;
                return;
            }
            case tkUString:
                text += detail::FormString(value.toString());
                return;
            case tkWChar:
                text += detail::FormString(QString(value.toChar()));
                return;
            case tkClass:
                if (prop.metaType().id() == QMetaType::QStringList) {
                    text += '(';
                    // The line break also separates the items: two quoted strings with nothing
                    // between them would be read as one string with an apostrophe inside.
                    for (const QString& s : value.toStringList())
                        text += '\n' + indent + "  " + detail::FormString(s);
                    text += ')';
                    return;
                }
                unwritable(obj, name);
            default:
                unwritable(obj, name);
        }
    }
};

}  // namespace

void TComponentWriter::WriteRootComponent(TComponent* Root) {
    if (!Root) throw EWriteError(LAYER_TEXT("No component was given to write."));
    TextWriter writer(Root);
    writer.writeComponent(Root, 0, [](TComponent* c, bool on) { SetWriting(c, on); });
    FStream.WriteBytes(writer.text);
}
