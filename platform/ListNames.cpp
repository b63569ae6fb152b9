#include "platform/ListNames.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace km5 {

namespace {

QString labelText(const QLabel *label) {
    QString text = label->text();
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

// The label left of the box in its grid's row: Qt's file dialog and print
// dialog give some of their labels no buddy.
bool holds(QLayoutItem *item, const QWidget *box) {
    if (item->widget() == box)
        return true;
    if (QLayout *inner = item->layout())
        for (int i = 0; i < inner->count(); ++i)
            if (holds(inner->itemAt(i), box))
                return true;
    return false;
}

const QLabel *gridLabel(const QWidget *box) {
    const QWidget *parent = box->parentWidget();
    auto *grid = parent ? qobject_cast<QGridLayout *>(parent->layout()) : nullptr;
    for (int index = 0; grid && index < grid->count(); ++index) {
        if (!holds(grid->itemAt(index), box))
            continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        QLayoutItem *left = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
        return left ? qobject_cast<QLabel *>(left->widget()) : nullptr;
    }
    return nullptr;
}

// The label just before the box in the row of boxes it is laid out in.
const QLabel *rowLabel(QLayout *layout, const QWidget *box) {
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == box) {
            if (!qobject_cast<QBoxLayout *>(layout) || i == 0)
                return nullptr;
            return qobject_cast<QLabel *>(layout->itemAt(i - 1)->widget());
        }
        if (const QLabel *found = rowLabel(item->layout(), box))
            return found;
    }
    return nullptr;
}

// What a sighted user reads beside the box: its label without the access
// letter's mark and the colon.
QString boxName(QComboBox *box, const QList<QLabel *> &labels) {
    if (!box->accessibleName().isEmpty())
        return box->accessibleName();
    for (const QLabel *label : labels)
        if (label->buddy() == box && !labelText(label).isEmpty())
            return labelText(label);
    const QLabel *left = gridLabel(box);
    if (!left && box->parentWidget())
        left = rowLabel(box->parentWidget()->layout(), box);
    return left ? labelText(left) : QString();
}

void nameLists(QWidget *window) {
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    for (QComboBox *box : window->findChildren<QComboBox *>()) {
        const QString name = boxName(box, labels);
        if (name.isEmpty())
            continue;
        if (box->view() && box->view()->accessibleName().isEmpty())
            box->view()->setAccessibleName(QStringLiteral("Список: ") + name);
        if (box->lineEdit() && box->lineEdit()->accessibleName().isEmpty())
            box->lineEdit()->setAccessibleName(name);
    }
    for (QToolButton *more :
         window->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        if (more->accessibleName().isEmpty())
            more->setAccessibleName(QStringLiteral("Другие команды"));
}

class ListNamer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                nameLists(widget);
        }
        return false;
    }
};

} // namespace

void nameListsAsShown(QObject *application) {
    application->installEventFilter(new ListNamer(application));
}

} // namespace km5
