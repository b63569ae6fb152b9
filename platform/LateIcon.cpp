#include "platform/LateIcon.h"

#include <QAbstractButton>
#include <QEvent>

namespace km5 {

namespace {

class IconOnShow : public QObject {
public:
    IconOnShow(QAbstractButton *button, QStyle::StandardPixmap icon)
        : QObject(button), m_button(button), m_icon(icon) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        // Before the button paints for the first time; then done.
        if (watched == m_button && event->type() == QEvent::Show) {
            m_button->setIcon(m_button->style()->standardIcon(m_icon, nullptr, m_button));
            m_button->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QAbstractButton *m_button;
    QStyle::StandardPixmap m_icon;
};

} // namespace

void setStandardIconOnShow(QAbstractButton *button, QStyle::StandardPixmap icon) {
    button->installEventFilter(new IconOnShow(button, icon));
}

} // namespace km5
