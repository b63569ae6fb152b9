#include "platform/MaskEdit.h"

#include "platform/KeyChords.h"

#include <algorithm>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QValidator>

namespace km5 {

// Refuses every change the field did not make itself (drops, editing
// shortcuts of the line edit, undo), so the text always fits the mask.
class MaskEditGuard : public QValidator {
public:
    explicit MaskEditGuard(MaskEdit *edit) : QValidator(edit), m_edit(edit) {}
    State validate(QString &, int &) const override {
        return m_edit->m_internal ? Acceptable : Invalid;
    }

private:
    MaskEdit *m_edit;
};

MaskEdit::MaskEdit(const QString &maskDefinition, QWidget *parent)
    : QLineEdit(parent), m_mask(maskDefinition), m_text(m_mask.emptyText()) {
    setValidator(new MaskEditGuard(this));
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setDragEnabled(false);
    setAcceptDrops(false);
    apply(m_text, m_mask.nextEditable(0));
}

void MaskEdit::setFieldText(const QString &text) {
    apply(m_mask.layOver(text), m_mask.nextEditable(0));
    // A command run from a menu or a dialog (a passport loaded, a new one
    // started) puts the field's new start: Esc must never bring back a value
    // of the passport that was there before.
    if (!hasFocus())
        m_focusText = m_text;
}

void MaskEdit::apply(const QString &text, int cursor) {
    const bool differs = text != m_text;
    m_text = text;
    m_internal = true;
    setText(m_mask.display(m_text));
    m_internal = false;
    setCursorPosition(std::clamp(cursor, 0, m_mask.length()));
    if (differs)
        emit changed();
}

void MaskEdit::clearRange(int from, int to) {
    QString t = m_text;
    for (int i = std::max(from, 0); i < std::min(to, m_mask.length()); ++i)
        if (!m_mask.isLiteral(i))
            t[i] = QLatin1Char(' ');
    apply(t, m_mask.nextEditable(from));
}

bool MaskEdit::clearSelection() {
    if (!hasSelectedText())
        return false;
    const int from = selectionStart();
    clearRange(from, from + int(selectedText().size()));
    return true;
}

void MaskEdit::typeText(const QString &typed) {
    int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    bool first = true;
    for (QChar c : typed) {
        const int at = m_mask.nextEditable(pos);
        if (at >= m_mask.length() || !m_mask.accepts(at, c))
            return; // refused; a selection stays as it was
        QString t = m_text;
        if (first && hasSelectedText()) {
            const int end = selectionStart() + int(selectedText().size());
            for (int i = selectionStart(); i < end; ++i)
                if (!m_mask.isLiteral(i))
                    t[i] = QLatin1Char(' ');
        }
        first = false;
        t[at] = c;
        const int next = m_mask.nextEditable(at + 1);
        apply(t, next < m_mask.length() ? next : at + 1);
        pos = cursorPosition();
    }
}

void MaskEdit::pasteDigits(const QString &clip) {
    QString digits;
    for (QChar c : clip)
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    if (digits.isEmpty())
        return;
    typeText(digits);
}

void MaskEdit::cutSelection() {
    if (!hasSelectedText())
        return;
    copy();
    clearSelection();
}

void MaskEdit::keyPressEvent(QKeyEvent *event) {
    if (event == QKeySequence::Copy || event == QKeySequence::SelectAll) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Paste) {
        pasteDigits(QGuiApplication::clipboard()->text());
        event->accept();
        return;
    }
    if (event == QKeySequence::Cut) {
        cutSelection();
        event->accept();
        return;
    }
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                               Qt::AltModifier | Qt::MetaModifier));
    const int n = m_mask.length();
    switch (event->key()) {
    case Qt::Key_Escape:
        // With nothing to bring back, Esc is the window's (a dialog closes).
        if (m_text == m_focusText) {
            event->ignore();
            return;
        }
        apply(m_focusText, m_mask.nextEditable(0));
        event->accept();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Word deletion (with Ctrl) would span literals: the field has none.
        if (event->modifiers() & Qt::ControlModifier) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        if (!clearSelection()) {
            const int at = m_mask.previousEditable(cursorPosition());
            if (at >= 0) {
                QString t = m_text;
                t[at] = QLatin1Char(' ');
                apply(t, at);
            }
        }
        event->accept();
        return;
    case Qt::Key_Delete:
        if (!clearSelection()) {
            const int at = m_mask.nextEditable(cursorPosition());
            if (at < n) {
                QString t = m_text;
                t[at] = QLatin1Char(' ');
                apply(t, at);
            }
        }
        event->accept();
        return;
    case Qt::Key_Right:
        if (plain) {
            const int next = m_mask.nextEditable(cursorPosition() + 1);
            setCursorPosition(next < n ? next : n);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Left:
        if (plain) {
            const int prev = m_mask.previousEditable(cursorPosition());
            if (prev >= 0)
                setCursorPosition(prev);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Home:
        if (plain) {
            setCursorPosition(m_mask.nextEditable(0));
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    if (isCommandChord(event)) {
        event->ignore(); // for the window: an access letter or a shortcut
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        typeText(text); // anything but a digit is refused
        event->accept();
        return;
    }
    // Navigation, Tab, Enter, Page Up/Down: the line edit's own handling
    // (keys it does not use travel on to the window).
    QLineEdit::keyPressEvent(event);
}

namespace {
// Focus that leaves for a menu, a popup or another window and comes back
// without the user having moved to another element of this window.
bool passingAway(Qt::FocusReason reason) {
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ||
           reason == Qt::MenuBarFocusReason;
}
} // namespace

void MaskEdit::focusInEvent(QFocusEvent *event) {
    if (!(m_focusLeftForAWhile && passingAway(event->reason())))
        m_focusText = m_text;
    m_focusLeftForAWhile = false;
    QLineEdit::focusInEvent(event);
}

void MaskEdit::focusOutEvent(QFocusEvent *event) {
    m_focusLeftForAWhile = passingAway(event->reason());
    QLineEdit::focusOutEvent(event);
}

void MaskEdit::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::MiddleButton) {
        // The X11 selection paste, taken as digits like any paste.
        if (QGuiApplication::clipboard()->supportsSelection())
            pasteDigits(QGuiApplication::clipboard()->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void MaskEdit::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    QAction *cut = menu.addAction(QStringLiteral("Вырезать"), this, &MaskEdit::cutSelection);
    QAction *copyAction = menu.addAction(QStringLiteral("Копировать"), this, &QLineEdit::copy);
    menu.addAction(QStringLiteral("Вставить"), this,
                   [this] { pasteDigits(QGuiApplication::clipboard()->text()); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Выделить всё"), this, &QLineEdit::selectAll);
    cut->setEnabled(hasSelectedText());
    copyAction->setEnabled(hasSelectedText());
    menu.exec(event->globalPos());
}

} // namespace km5
