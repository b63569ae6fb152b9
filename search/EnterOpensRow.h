#pragma once

#include <functional>
#include <QObject>

namespace km5 {

// An event filter for a table: Enter on a row (the keypad's too) is the
// keyboard's double click. Taken from the key events the table itself
// receives, not as a shortcut: a shortcut would also fire for an Enter meant
// for a dialog opened over the window while the table still holds the
// window's focus.
class EnterOpensRow : public QObject {
public:
    EnterOpensRow(QObject *parent, std::function<void()> open);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_open;
};

} // namespace km5
