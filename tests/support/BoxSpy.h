#pragma once

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QStringList>

namespace km5::test {

// Records every message box shown and closes it, for the commands that must
// show none.
class BoxSpy : public QObject {
public:
    BoxSpy() { qApp->installEventFilter(this); }
    ~BoxSpy() override { qApp->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Show)
            if (auto *box = qobject_cast<QMessageBox *>(o)) {
                texts.append(box->text());
                QMetaObject::invokeMethod(box, &QMessageBox::reject, Qt::QueuedConnection);
            }
        return false;
    }
};

} // namespace km5::test
