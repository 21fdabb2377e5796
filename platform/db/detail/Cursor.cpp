/*
 * Estimates a row's memory and supplies the write methods of a cursor that does not override them,
 * which refuse every change.
 */
#include "Cursor.h"

#include "LayerText.h"
#include "RowCache.h"

namespace detail {

// Strings count two bytes a character: an integer and a three-character string give two QVariants
// plus 6. Types other than strings and byte arrays add nothing beyond their QVariant.
qsizetype RowBytes(const Row& R) {
    qsizetype bytes = qsizetype(sizeof(QVariant)) * R.size();
    for (const QVariant& v : R)
        if (v.typeId() == QMetaType::QString)
            bytes += static_cast<const QString*>(v.constData())->size() * qsizetype(sizeof(QChar));
        else if (v.typeId() == QMetaType::QByteArray)
            bytes += static_cast<const QByteArray*>(v.constData())->size();
    return bytes;
}

void Cursor::Update(int, const Row&, const QVector<bool>&) {
    throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset."));
}
void Cursor::Insert(int, const Row&, const QVector<bool>&) {
    throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset."));
}
void Cursor::Delete(int) { throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset.")); }

}  // namespace detail
