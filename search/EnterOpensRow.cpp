#include "search/EnterOpensRow.h"

#include <QKeyEvent>

namespace km5 {

EnterOpensRow::EnterOpensRow(QObject *parent, std::function<void()> open)
    : QObject(parent), m_open(std::move(open)) {}

bool EnterOpensRow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers chord = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            chord == Qt::NoModifier) {
            m_open();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace km5
