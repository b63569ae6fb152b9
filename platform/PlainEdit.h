#pragma once

#include <QLineEdit>

namespace km5 {

// A single-line edit of the passport. Its limit stops typing and pasting only:
// a text the program assigns is shown whole (QLineEdit::setMaxLength would cut
// it). Control characters and characters that Windows-1251 cannot hold are
// refused however they arrive (keys, paste, drop, input method), so every
// field stays storable; the rest of a paste goes in. A character held with
// Alt, Ctrl or Meta is a command and goes on to the window, never into the text.
class PlainEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PlainEdit(int limit = 0, QWidget *parent = nullptr); // 0: no limit

    int limit() const { return m_limit; }
    // The program's assignment: shown whole; changed() only when the text differs.
    void setFieldText(const QString &text);

signals:
    // The text changed, by typing or by assignment; never for the same text.
    void changed();
    void doubleClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    friend class PlainEditValidator;
    void noteText(const QString &text);

    int m_limit;
    QString m_accepted; // the text as of the last change
    bool m_assigning = false;
};

} // namespace km5
