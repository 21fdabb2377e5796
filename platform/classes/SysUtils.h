#pragma once
// The layer's exception hierarchy: every failure carries the message that the user will read.

#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const { return FMessage; }
    // Whoever catches a failure on its way may add to what the user will read.
    void SetMessage(QString Value);
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    // Held as a member because what() returns a pointer into it, which must last as long as the
    // exception.
    QByteArray FUtf8;
};

// The inherited constructors let each class be thrown with a message, like its base.
#define CUSTLIST_EXCEPTION(Name, Base) \
    class Name : public Base {         \
    public:                            \
        using Base::Base;              \
    };

CUSTLIST_EXCEPTION(EConvertError, Exception)
CUSTLIST_EXCEPTION(EOutOfMemory, Exception)
CUSTLIST_EXCEPTION(EInvalidCast, Exception)
CUSTLIST_EXCEPTION(EInvalidOperation, Exception)
CUSTLIST_EXCEPTION(EComponentError, Exception)
CUSTLIST_EXCEPTION(EListError, Exception)
CUSTLIST_EXCEPTION(EStreamError, Exception)
CUSTLIST_EXCEPTION(EFilerError, EStreamError)
CUSTLIST_EXCEPTION(EReadError, EFilerError)
CUSTLIST_EXCEPTION(EWriteError, EFilerError)
CUSTLIST_EXCEPTION(EClassNotFound, EFilerError)
CUSTLIST_EXCEPTION(EPropertyError, Exception)
CUSTLIST_EXCEPTION(EResNotFound, Exception)
