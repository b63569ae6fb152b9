/*
 * Tells command keys from typed text by modifiers and first character.
 */
#include "platform/KeyChords.h"

#include <QKeyEvent>

namespace km5 {

bool isCommandChord(const QKeyEvent *event) {
    if (!(event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QString text = event->text();
    // Empty text must be ruled out before at(0).
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace km5
