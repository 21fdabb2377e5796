/*
 * Builds the general stream operations on a few basic ones (Read, Write, Position, SetPosition,
 * Size) and provides a stream held in memory. TMemoryStream keeps its bytes in FData and a
 * separate FPosition, which may lie beyond the end; reading there gives nothing, and writing there
 * first fills the gap with zeros.
 */
#include "Streams.h"

#include <QFile>
#include <QSaveFile>
#include <atomic>
#include <cstring>

#include "ComponentReader.h"
#include "ComponentWriter.h"
#include "LayerText.h"

// ---- TStream -------------------------------------------------------------------------------

qint64 TStream::Seek(qint64 Offset, TSeekOrigin Origin) {
    // An origin that is neither the beginning nor the current position counts from the end: with
    // size 100, an offset of -4 leads to 96.
    qint64 base = Origin == TSeekOrigin::soBeginning ? 0
                  : Origin == TSeekOrigin::soCurrent ? Position()
                                                     : Size();
    SetPosition(base + Offset);
    return Position();
}

void TStream::ReadBuffer(void* Buffer, qint64 Count) {
    // Unlike Read, which may return less, this is all or nothing; bytes taken by a short read are
    // not put back.
    if (Count < 0 || Read(Buffer, Count) != Count)
        throw EReadError(LAYER_TEXT("Stream read error."));
}

void TStream::WriteBuffer(const void* Buffer, qint64 Count) {
    if (Count < 0 || Write(Buffer, Count) != Count)
        throw EWriteError(LAYER_TEXT("Stream write error."));
}

QByteArray TStream::ReadRemaining(qint64 MaxCount) {
    const qint64 count = Size() - Position();
    if (count <= 0) return QByteArray();
    // Checked before the buffer is allocated, and the position has not moved when this throws.
    if (count > MaxCount)
        throw EReadError(LAYER_TEXT("The stream is too large to read (%1 bytes; at most %2).")
                             .arg(count)
                             .arg(MaxCount));
    QByteArray bytes(count, Qt::Uninitialized);
    ReadBuffer(bytes.data(), count);
    return bytes;
}

void TStream::WriteComponent(TComponent* Instance) {
    TComponentWriter writer(*this);
    writer.WriteRootComponent(Instance);
}

TComponent* TStream::ReadComponent(TComponent* Instance) {
    TComponentReader reader(*this);
    return reader.ReadRootComponent(Instance);
}

// ---- TMemoryStream -------------------------------------------------------------------------

namespace {
// Atomic, so streams may be created and destroyed in several threads at once.
std::atomic<int> memoryStreams{0};
}

TMemoryStream::TMemoryStream() { ++memoryStreams; }
TMemoryStream::~TMemoryStream() { --memoryStreams; }

int TMemoryStream::InstanceCount() { return memoryStreams; }

qint64 TMemoryStream::Read(void* Buffer, qint64 Count) {
    if (Count <= 0 || FPosition >= FData.size()) return 0;
    const qint64 n = qMin(Count, qint64(FData.size()) - FPosition);
    std::memcpy(Buffer, FData.constData() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

qint64 TMemoryStream::Write(const void* Buffer, qint64 Count) {
    if (Count <= 0) return 0;
    // Written as a subtraction because FPosition + Count could overflow. A position already beyond
    // MaxSize makes the right side negative, so the write is refused.
    if (Count > MaxSize - FPosition)
        throw EStreamError(LAYER_TEXT("A memory stream cannot grow beyond %1 bytes.").arg(MaxSize));
    // With size 10 and position 15, writing 5 bytes grows the stream to 20, and SetSize zeroes
    // bytes 10 to 14.
    if (FPosition + Count > FData.size()) SetSize(FPosition + Count);
    std::memcpy(FData.data() + FPosition, Buffer, size_t(Count));
    FPosition += Count;
    return Count;
}

void TMemoryStream::SetPosition(qint64 Value) {
    if (Value < 0) throw EStreamError(LAYER_TEXT("Invalid stream position %1.").arg(Value));
    // No upper limit here: the data grows on the next write, not on the move.
    FPosition = Value;
}

void TMemoryStream::SetSize(qint64 Value) {
    if (Value < 0 || Value > MaxSize)
        throw EStreamError(LAYER_TEXT("Invalid stream size %1.").arg(Value));
    const qint64 old = FData.size();
    FData.resize(Value);
    // QByteArray::resize leaves added bytes uninitialised.
    if (Value > old) std::memset(FData.data() + old, 0, size_t(Value - old));
    if (FPosition > Value) FPosition = Value;
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::SaveToFile(const QString& FileName) const {
    // QSaveFile writes to a temporary file and replaces the target on commit, which is reached
    // only after a complete write, so a failure keeps the existing file.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(FData) != FData.size() || !file.commit())
        throw EStreamError(
            LAYER_TEXT("Cannot write the file %1: %2").arg(FileName, file.errorString()));
}

void TMemoryStream::LoadFromFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(
            LAYER_TEXT("Cannot open the file %1: %2").arg(FileName, file.errorString()));
    if (file.size() > MaxSize)
        throw EStreamError(LAYER_TEXT("A memory stream cannot grow beyond %1 bytes.").arg(MaxSize));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EStreamError(
            LAYER_TEXT("Cannot read the file %1: %2").arg(FileName, file.errorString()));
    // Assigned only after the read has succeeded, so on an error the stream keeps its old content
    // and position.
    FData = std::move(data);
    FPosition = 0;
}
