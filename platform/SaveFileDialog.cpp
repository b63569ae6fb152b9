#include "platform/SaveFileDialog.h"

#include "platform/MessageDlg.h"
#include "platform/ScreenFit.h"

#include <QFileDialog>
#include <QFileInfo>

namespace km5 {

QFileDialog *newSaveFileDialog(QWidget *parent, const QString &title, const QString &objectName,
                               const QString &nameFilter) {
    auto *dialog = new QFileDialog(parent, title);
    dialog->setObjectName(objectName);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The dialog's own question would come before chooseSavePath adds the extension and so could
    // concern another name.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(nameFilter);
    return dialog;
}

QString chooseSavePath(QFileDialog &dialog, const QString &extension, QWidget *parent) {
    fitWhenShown(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty())
        return {};
    if (!path.endsWith(extension, Qt::CaseInsensitive))
        path += extension;
    if (QFileInfo::exists(path) && !MessageDlg(QStringLiteral("Файл ") + path +
                                                   QStringLiteral(" уже существует. Заменить его?"),
                                               MessageKind::Custom, parent))
        return {};
    return path;
}

} // namespace km5
