/*
 * Filters user input by comparing each new text with the last accepted one. QLineEdit calls the
 * validator before it emits textChanged, the validator rewrites the text in place, and textChanged
 * then brings the result to noteText, which stores it as the next base of comparison.
 */
#include "platform/PlainEdit.h"

#include "platform/KeyChords.h"
#include "platform/ShortString.h"

#include <algorithm>
#include <QKeyEvent>
#include <QValidator>

namespace km5 {

// Every user change of the text passes through validate(): it finds what was
// put in (between the unchanged head and tail), drops control characters and
// the characters Windows-1251 cannot hold, and cuts the rest so the limit is
// not passed.
class PlainEditValidator : public QValidator {
public:
    explicit PlainEditValidator(PlainEdit *edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString &input, int &pos) const override {
        if (m_edit->m_assigning)
            return Acceptable;
        const QString &old = m_edit->m_accepted;
        const qsizetype shorter = std::min(old.size(), input.size());
        qsizetype head = 0;
        while (head < shorter && old[head] == input[head])
            ++head;
        qsizetype tail = 0;
        // The tail may not overlap the head: "aa" turned into "aaa" gives head 2 and tail 0, so
        // one "a" counts as inserted.
        while (tail < shorter - head &&
               old[old.size() - 1 - tail] == input[input.size() - 1 - tail])
            ++tail;
        const QString inserted = input.mid(head, input.size() - head - tail);
        // A pure deletion is accepted even when an assigned text is still over the limit.
        if (inserted.isEmpty())
            return Acceptable;

        QString kept;
        const QList<uint> codePoints = inserted.toUcs4();
        for (uint cp : codePoints) {
            const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
            if (!isControlCharacter(cp) && cp1251CanHold(one))
                kept += one;
        }
        if (m_edit->m_limit > 0) {
            // With a limit of 5, pasting "XYZ" into the middle of "abcd" has head 2, tail 2 and
            // room 1, so only "X" goes in.
            const qsizetype room = std::max<qsizetype>(0, m_edit->m_limit - (head + tail));
            kept.truncate(room);
        }
        if (kept != inserted) {
            input = input.left(head) + kept + input.right(tail);
            pos = int(head + kept.size());
        }
        return Acceptable;
    }

private:
    PlainEdit *m_edit;
};

PlainEdit::PlainEdit(int limit, QWidget *parent) : QLineEdit(parent), m_limit(limit) {
    setValidator(new PlainEditValidator(this));
    connect(this, &QLineEdit::textChanged, this, &PlainEdit::noteText);
}

void PlainEdit::setFieldText(const QString &text) {
    if (text == m_accepted)
        return;
    // Without the flag validate() would cut the assigned text to the limit.
    m_assigning = true;
    setText(text);
    m_assigning = false;
    setCursorPosition(0);
}

void PlainEdit::noteText(const QString &text) {
    if (text == m_accepted)
        return;
    // Stored before the signal, so a slot that assigns a text compares against the new one.
    m_accepted = text;
    emit changed();
}

void PlainEdit::keyPressEvent(QKeyEvent *event) {
    if (isCommandChord(event)) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PlainEdit::mouseDoubleClickEvent(QMouseEvent *event) {
    QLineEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

} // namespace km5
