#pragma once
// Method values: an object and the name of one of its methods (a slot or Q_INVOKABLE method),
// the way event handlers are held, compared, streamed and called.
//
// An event type is a TMethod with a fixed parameter list, declared with CUSTLIST_EVENT_TYPE:
//     CUSTLIST_EVENT_TYPE(TNotifyEvent, "(TObject*)", TObject*)
// The handler is looked up by name and parameter list in the object's meta-object, so
//     Button->SetOnClick(TNotifyEvent(this, "ButtonClick"));
// binds a method declared `Q_INVOKABLE void ButtonClick(TObject* Sender);`.

#include <QByteArray>
#include <QMetaType>
#include <QObject>

#include "SysUtils.h"

class TObject;

struct TMethod {
    QObject* Data = nullptr;  // the object the handler is called on
    QByteArray Code;          // the handler's method name

    bool Assigned() const { return Data != nullptr && !Code.isEmpty(); }
    bool operator==(const TMethod& other) const = default;
};
Q_DECLARE_METATYPE(TMethod)

namespace detail {
// Absolute meta-method index of name+signature on obj, or -1.
int FindHandler(const QObject* obj, const QByteArray& name, const char* signature);
// Throws EPropertyError naming the method when obj has no such handler.
int RequireHandler(const QObject* obj, const QByteArray& name, const char* signature);
void InvokeHandler(QObject* obj, int index, void** argv);
// Event types register themselves here, so that property kinds can tell a method property.
bool RegisterEventType(QMetaType type, const char* signature);
bool IsEventType(QMetaType type);
const char* EventTypeSignature(QMetaType type);
}  // namespace detail

template <const char* Signature, typename... Args>
struct TEventOf : TMethod {
    TEventOf() = default;
    TEventOf(QObject* object, const QByteArray& method) {
        if (object) detail::RequireHandler(object, method, Signature);
        Data = object;
        Code = method;
    }
    explicit TEventOf(const TMethod& method) : TMethod(method) {}
    static const char* signature() { return Signature; }

    // Calls the handler when one is assigned.
    void operator()(Args... args) const {
        if (!Assigned()) return;
        int index = detail::RequireHandler(Data, Code, Signature);
        void* argv[] = {nullptr, const_cast<void*>(static_cast<const void*>(&args))...};
        detail::InvokeHandler(Data, index, argv);
    }
};

#define CUSTLIST_EVENT_TYPE(Name, Sig, ...)                 \
    inline constexpr char Name##_signature[] = Sig;         \
    struct Name : TEventOf<Name##_signature, __VA_ARGS__> { \
        using TEventOf::TEventOf;                           \
        Name() = default;                                   \
    };                                                      \
    Q_DECLARE_METATYPE(Name)                                \
    inline const bool Name##_registered =                   \
        detail::RegisterEventType(QMetaType::fromType<Name>(), Sig);

CUSTLIST_EVENT_TYPE(TNotifyEvent, "(TObject*)", TObject*)
