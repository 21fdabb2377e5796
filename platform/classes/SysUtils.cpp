/*
 * Keeps the UTF-8 bytes behind what() matching the message.
 */
#include "SysUtils.h"

// FUtf8 reads FMessage, so FMessage must stay declared first.
Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

void Exception::SetMessage(QString Value) {
    FMessage = std::move(Value);
    FUtf8 = FMessage.toUtf8();
}
