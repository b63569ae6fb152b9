#include "printing/PrintDialogChoices.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <utility>

namespace km5 {

PrintDialogChoices::PrintDialogChoices(QPrintDialog *dialog, const QString &offered,
                                       const QString &file, std::function<void()> printerChosen)
    : m_dialog(dialog), m_toFile(offered.isEmpty()), m_printerName(offered), m_file(file),
      m_printerChosen(std::move(printerChosen)) {
    dialog->installEventFilter(this);
}

bool PrintDialogChoices::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_dialog && event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        offerChoices();
    }
    return false;
}

void PrintDialogChoices::offerChoices() {
    // One page: printed whole, never a range, a selection or every
    // other page of it.
    if (auto *pages = m_dialog->findChild<QWidget *>(QStringLiteral("gbPrintRange")))
        pages->setEnabled(false);
    if (auto *all = m_dialog->findChild<QRadioButton *>(QStringLiteral("printAll")))
        all->setChecked(true);
    if (auto *name = m_dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        name && !m_file.isEmpty())
        name->setText(m_file);

    auto *printers = m_dialog->findChild<QComboBox *>(QStringLiteral("printers"));
    auto *model = printers ? qobject_cast<QStandardItemModel *>(printers->model()) : nullptr;
    if (!model)
        return;
    const QString file = QCoreApplication::translate("QPrintDialog", "Print to File (PDF)");
    int fileIndex = -1;
    for (int i = 0; i < model->rowCount(); ++i)
        if (QStandardItem *item = model->item(i); item && item->text() == file)
            fileIndex = i;
    const bool printerInstalled = !QPrinterInfo::availablePrinterNames().isEmpty();
    if (fileIndex >= 0 && printerInstalled && !m_toFile)
        model->item(fileIndex)->setEnabled(false);
    const int offered = m_toFile ? fileIndex : printers->findText(m_printerName);
    if (offered >= 0)
        printers->setCurrentIndex(offered);
    // After Qt's own handler, which has put the printer into the settings.
    connect(printers, &QComboBox::currentIndexChanged, this, [this] { m_printerChosen(); });
    if (auto *properties = m_dialog->findChild<QPushButton *>(QStringLiteral("properties")))
        connect(properties, &QPushButton::clicked, this, [this] { m_propertiesShown = true; });
}

} // namespace km5
