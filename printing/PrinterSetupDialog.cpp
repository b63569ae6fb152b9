#include "printing/PrinterSetupDialog.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace km5 {

namespace {

// Papers offered for a PDF file, or for a printer that names none.
QList<QPageSize> commonPapers() {
    QList<QPageSize> papers;
    for (QPageSize::PageSizeId id :
         {QPageSize::A4, QPageSize::A5, QPageSize::A3, QPageSize::Letter, QPageSize::Legal})
        papers.append(QPageSize(id));
    return papers;
}

} // namespace

PrinterSetupDialog::PrinterSetupDialog(const QPrinter &current,
                                       std::function<QPageSize(const QString &)> paperFor,
                                       QWidget *parent)
    : QDialog(parent), m_paperFor(std::move(paperFor)), m_printers(new QComboBox),
      m_papers(new QComboBox), m_portrait(new QRadioButton(QStringLiteral("Книжная"))),
      m_landscape(new QRadioButton(QStringLiteral("Альбомная"))) {
    setWindowTitle(QStringLiteral("Настройка принтера"));
    m_printers->setObjectName(QStringLiteral("printers"));
    m_papers->setObjectName(QStringLiteral("papers"));
    m_portrait->setObjectName(QStringLiteral("portrait"));
    m_landscape->setObjectName(QStringLiteral("landscape"));
    // A box's list is a window of its own to a screen reader, read out
    // apart from the box.
    m_printers->view()->setAccessibleName(QStringLiteral("Список принтеров"));
    m_papers->view()->setAccessibleName(QStringLiteral("Список размеров бумаги"));

    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters()) {
        const QString label =
            info.description().isEmpty()
                ? info.printerName()
                : info.description() + QStringLiteral(" (") + info.printerName() + QLatin1Char(')');
        m_printers->addItem(label, info.printerName());
    }
    m_printers->addItem(QStringLiteral("Файл PDF"), QString());
    const bool toFile = current.outputFormat() == QPrinter::PdfFormat;
    const int index =
        toFile ? m_printers->count() - 1 : m_printers->findData(current.printerName());
    m_printers->setCurrentIndex(index < 0 ? 0 : index);
    fillPapers(current.pageLayout().pageSize());
    // Each printer offers its own paper, or the one chosen for it before.
    connect(m_printers, &QComboBox::currentIndexChanged, this,
            [this] { fillPapers(m_paperFor(printerName())); });

    const bool landscape = current.pageLayout().orientation() == QPageLayout::Landscape;
    (landscape ? m_landscape : m_portrait)->setChecked(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Принтер:"), m_printers);
    form->addRow(QStringLiteral("Бумага:"), m_papers);
    auto *orientationBox = new QGroupBox(QStringLiteral("Ориентация"));
    auto *orientationLayout = new QHBoxLayout(orientationBox);
    orientationLayout->addWidget(m_portrait);
    orientationLayout->addWidget(m_landscape);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(orientationBox);
    layout->addWidget(buttons);
}

void PrinterSetupDialog::fillPapers(const QPageSize &preferred) {
    const QString name = printerName();
    QList<QPageSize> papers;
    if (!name.isEmpty())
        papers = QPrinterInfo::printerInfo(name).supportedPageSizes();
    if (papers.isEmpty())
        papers = commonPapers();
    m_papers->clear();
    // The preferred paper itself; else the first of its size, never a
    // variant listed after it (a printer lists "A4" and then "A4 (Borderless)",
    // both of A4's size).
    int chosen = -1;
    int sameSize = -1;
    for (const QPageSize &paper : papers) {
        if (chosen < 0 && paper.isEquivalentTo(preferred) && paper.key() == preferred.key())
            chosen = m_papers->count();
        if (sameSize < 0 && paper.isEquivalentTo(preferred))
            sameSize = m_papers->count();
        m_papers->addItem(paper.name(), QVariant::fromValue(paper));
    }
    m_papers->setCurrentIndex(chosen >= 0 ? chosen : std::max(sameSize, 0));
}

QString PrinterSetupDialog::printerName() const {
    return m_printers->currentData().toString();
}

QPageSize PrinterSetupDialog::pageSize() const {
    return m_papers->currentData().value<QPageSize>();
}

QPageLayout::Orientation PrinterSetupDialog::orientation() const {
    return m_landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

} // namespace km5
