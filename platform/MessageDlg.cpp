#include "platform/MessageDlg.h"

#include "platform/AppServices.h"
#include "platform/FileNames.h"

#include <QMessageBox>

namespace km5 {

bool MessageDlg(const QString &text, MessageKind kind, QWidget *parent, const QString &caption) {
    QMessageBox box(parent);
    // Paths and typed texts go into the box; they must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    QMessageBox::StandardButton affirmative = QMessageBox::Ok;
    switch (kind) {
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Информация"));
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Ошибка"));
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Подтверждение"));
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MessageKind::Custom:
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(ExtractFileName(AppServices::exeName()));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        affirmative = QMessageBox::Yes;
        break;
    }
    if (!caption.isEmpty())
        box.setWindowTitle(caption);
    box.exec();
    // clickedButton() is null when the box was closed without a button.
    QAbstractButton *clicked = box.clickedButton();
    return clicked && box.standardButton(clicked) == affirmative;
}

} // namespace km5
