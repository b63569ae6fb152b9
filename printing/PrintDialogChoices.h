#pragma once

#include <functional>
#include <QObject>
#include <QString>

class QEvent;
class QPrintDialog;

namespace km5 {

// The print dialog's choices as the print command offers them, set when Qt has
// filled the dialog (when it is shown): the printer last chosen (a PDF file
// when "Уст. принтера" chose one; the print-to-file entry is disabled beside
// an installed printer otherwise), all of the one page and no other choice of
// pages; and each printer chosen in it brings the page printerChosen() gives.
class PrintDialogChoices : public QObject {
public:
    // offered: the printer's name, empty for a PDF file; file: the file
    // proposed for printing to a file.
    PrintDialogChoices(QPrintDialog *dialog, const QString &offered, const QString &file,
                       std::function<void()> printerChosen);

    // True once the user opened the printer's properties (its page among them).
    bool propertiesShown() const { return m_propertiesShown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void offerChoices();

    QPrintDialog *m_dialog;
    bool m_toFile;
    QString m_printerName;
    QString m_file;
    std::function<void()> m_printerChosen;
    bool m_shown = false;
    bool m_propertiesShown = false;
};

} // namespace km5
