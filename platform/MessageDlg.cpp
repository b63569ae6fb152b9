#include "platform/MessageDlg.h"

#include "platform/AppServices.h"
#include "platform/FileNames.h"

#include <QMessageBox>
#include <QStringList>

namespace km5 {

namespace {

// A box taller than this many lines would outgrow a 768-pixel screen and
// take its buttons out of reach (a batch summary names every file it could
// not print). The rest goes to the box's details, whose text scrolls.
constexpr qsizetype MaxShownLines = 15;

} // namespace

bool MessageDlg(const QString &text, MessageKind kind, QWidget *parent, const QString &caption) {
    QMessageBox box(parent);
    // Paths and typed texts go into the box; they must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > MaxShownLines) {
        box.setText(lines.first(MaxShownLines).join(QLatin1Char('\n')) +
                    QStringLiteral("\n… и ещё строк: ") +
                    QString::number(lines.size() - MaxShownLines) +
                    QStringLiteral(" (весь текст — в подробностях)."));
        box.setDetailedText(text);
    } else {
        box.setText(text);
    }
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
