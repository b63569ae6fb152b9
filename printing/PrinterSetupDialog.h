#pragma once

#include <functional>
#include <QDialog>
#include <QPageLayout>
#include <QPageSize>

class QComboBox;
class QPrinter;
class QRadioButton;

namespace km5 {

// "Уст. принтера": the printer (or a PDF file), its paper and the orientation.
// Read the choice through the getters after exec().
class PrinterSetupDialog : public QDialog {
    Q_OBJECT
public:
    // paperFor: the paper offered when the user picks another printer.
    PrinterSetupDialog(const QPrinter &current,
                       std::function<QPageSize(const QString &printerName)> paperFor,
                       QWidget *parent = nullptr);

    // Empty when the pages go to a PDF file.
    QString printerName() const;
    QPageSize pageSize() const;
    QPageLayout::Orientation orientation() const;

private:
    void fillPapers(const QPageSize &preferred);

    std::function<QPageSize(const QString &)> m_paperFor;
    QComboBox *m_printers;
    QComboBox *m_papers;
    QRadioButton *m_portrait;
    QRadioButton *m_landscape;
};

} // namespace km5
