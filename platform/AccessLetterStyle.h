#pragma once

#include <QProxyStyle>

namespace km5 {

// The desktop's style, with the access letters of menus and buttons
// underlined only while Alt is held or a menu opened from the keyboard is
// open, so captions read as they always did; a menu of the bar chosen from
// the keyboard (F10, Alt, the arrows) is marked as a selected item is, not
// by its underline alone. Install it on the application.
class AccessLetterStyle : public QProxyStyle {
    Q_OBJECT
public:
    AccessLetterStyle(); // wraps the application's current style

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setAltHeld(bool held);

    bool m_altHeld = false;
    bool m_fromKeyboard = false; // the last input was a key, not the mouse
};

} // namespace km5
