#pragma once

#include <functional>
#include <QObject>

class QKeyEvent;
class QMainWindow;
class QScrollArea;

namespace km5 {

// The main window's keys, as the application's event filter: every key
// pressed in the window goes to the window's handler before the focused
// element takes it, the passport scrolls to the field typed into, F10 opens
// the menu bar and Enter on an item of the bar chooses it.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    // keyDown sees each key once, before its element does.
    KeyPreview(QMainWindow *window, QScrollArea *scrollBox, std::function<void(int)> keyDown);

    void openMenuBar(); // F10

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool enterOnBarItem(QKeyEvent *key);

    QMainWindow *const m_window;
    QScrollArea *const m_scrollBox;
    const std::function<void(int)> m_keyDown;
};

} // namespace km5
