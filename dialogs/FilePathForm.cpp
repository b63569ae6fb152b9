#include "dialogs/FilePathForm.h"

#include "document/FieldCatalogue.h"
#include "document/SettingsFile.h"
#include "platform/CommandGuard.h"
#include "platform/FormMetrics.h"
#include "platform/LateIcon.h"
#include "platform/PlainEdit.h"
#include "platform/ScreenFit.h"
#include "platform/ShortString.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

namespace km5 {

TFilePathForm::TFilePathForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FilePathForm"));
    m_metrics = FormMetrics(*this, layout::Ppi);
    setWindowTitle(QStringLiteral("Установить путь к файлам ПАСПОРТов"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(m_metrics.font(12));
    resize(scaled(435), scaled(115));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    // A path is a short string: typing stops where storing would cut it.
    m_filePathEdit = new PlainEdit(ShortStringMax, this);
    m_filePathEdit->setObjectName(QStringLiteral("FilePathEdit"));
    m_filePathEdit->setGeometry(scaled(8), scaled(8), scaled(409), scaled(22));
    m_filePathEdit->setAccessibleName(QStringLiteral("Путь к файлам паспортов"));
    m_filePathEdit->setAccessibleDescription(m_filePathEdit->objectName());

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    setStandardIconOnShow(m_okButton, QStyle::SP_DialogOkButton);
    m_okButton->setObjectName(QStringLiteral("BitBtn1"));
    m_okButton->setGeometry(scaled(328), scaled(40), scaled(89), scaled(33));
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    FormCreate();
}

int TFilePathForm::scaled(int layoutPixels) const {
    return m_metrics.scaled(layoutPixels);
}

void TFilePathForm::FormCreate() {
    m_shownPath = defaultFilePath();
    m_filePathEdit->setFieldText(m_shownPath);
}

// Read afresh at every opening: another workstation may have set the path
// since. A text the user typed is kept until it is stored or typed over.
void TFilePathForm::showStoredPath() {
    const bool typed = m_filePathEdit->text() != m_shownPath;
    runCommand(this, [this] { m_shownPath = readFilePath(); });
    if (!typed)
        m_filePathEdit->setFieldText(m_shownPath);
}

void TFilePathForm::BitBtn1Click() {
    // The OK result stands before the write: a failed write shows its error
    // and the dialog still closes.
    const QString path = m_filePathEdit->text();
    if (path != m_shownPath)
        runCommand(this, [this, &path] {
            writeFilePath(path);
            m_shownPath = path;
        });
    accept();
}

void TFilePathForm::showEvent(QShowEvent *event) {
    if (!event->spontaneous())
        showStoredPath();
    fitIntoScreen(this);
    QDialog::showEvent(event);
}

} // namespace km5
