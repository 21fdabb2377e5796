#pragma once
// Collects the errors that the application would show in its message box, so that a test can
// read them instead of a modal box waiting for a click.

#include <QStringList>

#include "Forms.h"

class TErrorSink : public TComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TErrorSink(TComponent* AOwner) : TComponent(AOwner) {}
    QStringList messages;
    // From now on the application hands its errors here.
    void Install() { Application->SetOnException(TExceptionEvent(this, "Caught")); }
    Q_INVOKABLE void Caught(TObject*, const Exception* E) { messages.append(E->Message()); }
};
