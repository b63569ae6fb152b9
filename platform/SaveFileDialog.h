#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace km5 {

// The dialogs that save a file of another kind than a passport (a PDF page,
// the register): the program's own dialog, which leaves the question about
// an existing file to the program, so the question reads as all others do.
QFileDialog *newSaveFileDialog(QWidget *parent, const QString &title, const QString &objectName,
                               const QString &nameFilter);
// Shows the dialog and returns the chosen path, `extension` (".pdf") added
// when it is not its ending; empty when the dialog is cancelled, or when the
// file exists and the user does not want it replaced.
QString chooseSavePath(QFileDialog &dialog, const QString &extension, QWidget *parent);

} // namespace km5
