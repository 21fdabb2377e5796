#include "qvChgCompo.h"

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "Streams.h"

namespace {

QString className(TComponentClass C) { return QString::fromLatin1(C->className()); }

QString tr(const char* text) { return QCoreApplication::translate("qvChgCompo", text); }

void CheckReplacement(TComponent* AComponent, TComponentClass NewClass) {
    if (!AComponent) throw EComponentError(tr("No component was given to replace."));
    if (!NewClass)
        throw EComponentError(tr("No class was given to replace %1 with.").arg(AComponent->Name()));
    const TComponentClass oldClass = AComponent->metaObject();
    if (!NewClass->inherits(oldClass))
        throw EComponentError(
            tr("%1 cannot be replaced by a %2: %2 is not %3 or a descendant "
               "of it.")
                .arg(AComponent->Name(), className(NewClass), className(oldClass)));
    // The new instance gets the old one's parent, which only a component with parents has.
    if (ClassHasParent(NewClass) && !AComponent->HasParent())
        throw EComponentError(
            tr("%1 cannot be replaced by a %2: a %2 has a parent and a %3 "
               "has none.")
                .arg(AComponent->Name(), className(NewClass), className(oldClass)));
}

}  // namespace

TComponent* ChangeComponentClass(TComponent* AComponent, TComponentClass NewClass) {
    CheckReplacement(AComponent, NewClass);

    // The event properties of the component's class, sorted by name, and their handlers.
    // A handler that is a method of the component itself goes to the new instance.
    TPropList PropList;
    const int Count = GetPropList(AComponent->metaObject(), tkMethods, PropList, true);
    std::vector<TMethod> EventList(Count);
    std::vector<bool> OwnHandler(Count);
    for (int i = 0; i < Count; ++i) {
        EventList[i] = GetMethodProp(AComponent, PropList[i]);
        OwnHandler[i] = EventList[i].Data == AComponent;
    }

    TComponent* Result = nullptr;
    {
        // The stored settings travel through a stream that this block frees whatever happens.
        // The new instance exists, with its owner and its parent, before the old one goes; the
        // old one goes before the settings are read, so that its name is free for the new one.
        auto Stream = std::make_unique<TMemoryStream>();
        Stream->WriteComponent(AComponent);
        Result = TComponent::Create(NewClass, AComponent->Owner());
        if (Result->HasParent()) Result->SetParentComponent(AComponent->GetParentComponent());
        delete AComponent;
        AComponent = nullptr;
        Stream->SetPosition(0);
        Stream->ReadComponent(Result);
    }

    // Every handler back, unassigned ones included: handlers of other objects (the window's)
    // are not in the stream.
    for (int i = 0; i < Count; ++i) {
        if (OwnHandler[i]) EventList[i].Data = Result;
        SetMethodProp(Result, PropList[i], EventList[i]);
    }
    return Result;
}
