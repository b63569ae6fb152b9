#pragma once

#include "platform/EditMask.h"

#include <QLineEdit>

namespace km5 {

// An edit over a fixed input mask (km5::EditMask): empty digit positions show
// the mask's blank character, the caret skips literals, only digits go into
// digit positions, and Esc brings back the text the field had when it
// received the focus from another element of its window (focus coming back
// from a menu, a popup or another window does not count); an Esc with nothing
// to bring back goes on to the window. Every change goes through the field's
// own editing; any other way into the underlying line edit is refused.
class MaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskEdit(const QString &maskDefinition, QWidget *parent = nullptr);

    const EditMask &mask() const { return m_mask; }
    // Literals kept, blanks in empty digit positions.
    QString fieldText() const { return m_mask.fieldText(m_text); }
    // Lays text over the mask; changed() only when the field's text differs.
    void setFieldText(const QString &text);

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class MaskEditGuard;
    void apply(const QString &text, int cursor);
    void typeText(const QString &typed);
    void clearRange(int from, int to); // digit positions in [from, to) become empty
    bool clearSelection();             // true when there was a selection
    void pasteDigits(const QString &clip);
    void cutSelection();

    EditMask m_mask;
    QString m_text;
    QString m_focusText;
    bool m_focusLeftForAWhile = false; // to a menu, a popup or another window
    bool m_internal = false;
};

} // namespace km5
