/*
 * Resolves handler names to meta-method indexes and calls them, and keeps the signature of each
 * registered event type by its meta-type id.
 */
#include "Methods.h"

#include <QHash>
#include <QMetaMethod>

#include "LayerText.h"

namespace detail {

int FindHandler(const QObject* obj, const QByteArray& name, const char* signature) {
    if (!obj || name.isEmpty()) return -1;
    // indexOfMethod compares normalised signatures, so the joined text, such as
    // ButtonClick(TObject*), is normalised first.
    const QByteArray full = QMetaObject::normalizedSignature((name + signature).constData());
    return obj->metaObject()->indexOfMethod(full.constData());
}

int RequireHandler(const QObject* obj, const QByteArray& name, const char* signature) {
    int index = FindHandler(obj, name, signature);
    if (index < 0)
        throw EPropertyError(
            LAYER_TEXT("Method %1 with parameters %2 not found in class %3.")
                .arg(QString::fromLatin1(name), QString::fromLatin1(signature),
                     QString::fromLatin1(obj ? obj->metaObject()->className() : "nil")));
    return index;
}

// argv[0] is the slot for a return value, null when called from TEventOf; the arguments start at
// argv[1].
void InvokeHandler(QObject* obj, int index, void** argv) {
    QMetaObject::metacall(obj, QMetaObject::InvokeMetaMethod, index, argv);
}

namespace {
// Created on first use, because event types register during static initialisation.
QHash<int, const char*>& eventTypes() {
    static QHash<int, const char*> types;
    return types;
}
}  // namespace

bool RegisterEventType(QMetaType type, const char* signature) {
    // Stores the pointer alone, so the signature must stay alive as long as the table.
    eventTypes().insert(type.id(), signature);
    return true;
}

bool IsEventType(QMetaType type) { return type.isValid() && eventTypes().contains(type.id()); }

const char* EventTypeSignature(QMetaType type) { return eventTypes().value(type.id(), nullptr); }

}  // namespace detail
