#pragma once
// Streams: TStream is a sequence of bytes with a position; TMemoryStream keeps its bytes in memory.
// A stream also writes and reads components, in the form text format (see ComponentWriter.h and
// ComponentReader.h).

#include <QByteArray>

#include "Component.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
    Q_OBJECT
public:
    // Reads or writes up to Count bytes at the position and moves it; returns the bytes done.
    virtual qint64 Read(void* Buffer, qint64 Count) = 0;
    virtual qint64 Write(const void* Buffer, qint64 Count) = 0;
    // Moves the position; a position before the start raises EStreamError. Returns the position.
    qint64 Seek(qint64 Offset, TSeekOrigin Origin);

    virtual qint64 Position() const = 0;
    virtual void SetPosition(qint64 Value) = 0;
    virtual qint64 Size() const = 0;
    virtual void SetSize(qint64 Value) = 0;

    // Exactly Count bytes, or EReadError / EWriteError.
    void ReadBuffer(void* Buffer, qint64 Count);
    void WriteBuffer(const void* Buffer, qint64 Count);
    void WriteBytes(const QByteArray& Bytes) { WriteBuffer(Bytes.constData(), Bytes.size()); }
    // Everything from the position to the end (at most MaxCount bytes; more raises EReadError).
    QByteArray ReadRemaining(qint64 MaxCount);

    // Writes Instance as the root of a component stream at the position.
    void WriteComponent(TComponent* Instance);
    // Reads one component stream from the position into Instance (or, with nullptr, into a new
    // instance of the class the stream names) and returns it; see TComponentReader.
    TComponent* ReadComponent(TComponent* Instance);
};

class TMemoryStream : public TStream {
    Q_OBJECT
public:
    // The most a memory stream holds; growing beyond raises EStreamError.
    static constexpr qint64 MaxSize = qint64(1) << 30;

    Q_INVOKABLE TMemoryStream();
    ~TMemoryStream() override;

    qint64 Read(void* Buffer, qint64 Count) override;
    qint64 Write(const void* Buffer, qint64 Count) override;
    qint64 Position() const override { return FPosition; }
    void SetPosition(qint64 Value) override;
    qint64 Size() const override { return FData.size(); }
    void SetSize(qint64 Value) override;

    void Clear();
    const QByteArray& Bytes() const { return FData; }
    // Raise EStreamError naming the file when it cannot be written or read.
    void SaveToFile(const QString& FileName) const;
    void LoadFromFile(const QString& FileName);

    // Memory streams alive in the program (tests check that none is left behind).
    static int InstanceCount();

private:
    QByteArray FData;
    qint64 FPosition = 0;
};
