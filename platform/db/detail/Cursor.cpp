/*
 * Refuses writes by default: a cursor that can write overrides these methods; for the others the
 * call raises before anything changes.
 */
#include "Cursor.h"

#include "LayerText.h"

namespace detail {

void Cursor::Update(int, const Row&, const QVector<bool>&) {
    throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset."));
}
void Cursor::Insert(int, const Row&, const QVector<bool>&) {
    throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset."));
}
void Cursor::Delete(int) { throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset.")); }

}  // namespace detail
