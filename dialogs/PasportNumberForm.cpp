#include "dialogs/PasportNumberForm.h"

#include "assets/Assets.h"
#include "document/NumberLedger.h"
#include "document/SettingsFile.h"
#include "platform/CommandGuard.h"
#include "platform/IniDocument.h"
#include "platform/Int16.h"
#include "platform/LateIcon.h"
#include "platform/MaskEdit.h"
#include "platform/MessageDlg.h"
#include "platform/PlatformError.h"
#include "platform/ScreenFit.h"

#include <algorithm>
#include <optional>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

namespace km5 {

namespace {

// This dialog is laid out in screen pixels, not scaled.
QFont pixelFont(int height) {
    QFont font(QStringLiteral("Arial Cyr"));
    font.setPixelSize(height);
    return font;
}

// The number format "0000" of a number 0 to 9999: four digits, zeros on the left.
QString fourDigits(int value) {
    return QString::number(value).rightJustified(4, QLatin1Char('0'));
}

// StrToInt: leading blanks, an optional sign, then decimal digits (or "$" and
// hexadecimal digits), nothing else.
long long strToInt(const QString &text) {
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char(' '))
        ++start;
    long long value = 0;
    const QString rest = text.mid(start);
    if (rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || !parseIniInteger(rest, &value))
        throw PlatformError::notValidInteger(text);
    return value;
}

constexpr int NumberEditMax = 9999;

} // namespace

TPasportNumberForm::TPasportNumberForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PasportNumberForm"));
    setWindowTitle(QStringLiteral("Установить текущий номер паспорта КМ-5"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(km5::windowIcon());
    setFixedSize(388, 91);
    move(365, 167);

    m_numberEdit = new MaskEdit(QStringLiteral("!9999;1;_"), this);
    m_numberEdit->setObjectName(QStringLiteral("NumberMaskEdit"));
    m_numberEdit->setGeometry(40, 24, 201, 25);
    m_numberEdit->setAccessibleName(QStringLiteral("Номер паспорта"));
    m_numberEdit->setAccessibleDescription(m_numberEdit->objectName());
    m_numberEdit->setFont(pixelFont(15));
    m_numberEdit->setFieldText(QStringLiteral("0000"));
    connect(m_numberEdit, &MaskEdit::changed, this,
            [this] { runCommand(this, [this] { NumberMaskEditChange(); }); });

    m_label2 = new QLabel(QStringLiteral("Прочитано:"), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setFont(pixelFont(12));
    m_label2->move(40, 64);
    m_label2->adjustSize();
    m_label1 = new QLabel(QStringLiteral("00000"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setFont(pixelFont(12));
    m_label1->setGeometry(120, 64, 120, 17);

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    setStandardIconOnShow(m_okButton, QStyle::SP_DialogOkButton);
    m_okButton->setObjectName(QStringLiteral("BitBtn1"));
    m_okButton->setFont(pixelFont(13));
    m_okButton->setGeometry(256, 16, 89, 33);
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    setTabOrder(m_numberEdit, m_okButton);
}

void TPasportNumberForm::showEvent(QShowEvent *event) {
    fitIntoScreen(this);
    QDialog::showEvent(event);
    // Each opening. The dialog's own error boxes do not count as leaving it,
    // so what the user typed stays in the field after such a box.
    if (!event->spontaneous())
        runCommand(this, [this] { FormActivate(); });
}

void TPasportNumberForm::FormActivate() {
    m_countRead = false;
    // The count, the last number issued. "Range check error" leaves Num, the
    // field and the stored count alone.
    int number = readNewPassportCount();
    // A count the four-digit field cannot show becomes the nearest it can;
    // OK without a change then leaves the stored count as it is.
    number = std::clamp(number, 0, NumberEditMax);
    m_num = number;
    m_numberEdit->setFieldText(fourDigits(m_num));
    m_opened = m_num;
    m_countRead = true;
}

void TPasportNumberForm::NumberMaskEditChange() {
    const QString text = m_numberEdit->fieldText();
    m_num = checkedInt16(strToInt(text));
    m_label1->setText(QString::number(m_num));
}

void TPasportNumberForm::BitBtn1Click() {
    // The OK result stands before the write: a failed write shows its error
    // and the dialog still closes. Only a No to the question keeps it open.
    bool done = true;
    runCommand(this, [this, &done] { done = storeCount(); });
    if (done)
        accept();
}

bool TPasportNumberForm::storeCount() {
    // Nothing to store: the field as it opened, or a count that could not be
    // read (it stays as it is, whatever was typed since).
    if (!m_countRead || m_num == m_opened)
        return true;
    // Another workstation may issue numbers while the question is open, so
    // the count is compared again when it is written, and a count moved on
    // since is asked about anew.
    std::optional<int> agreedFrom;
    int held = 0;
    while (!setNewPassportCount(m_num, agreedFrom, &held)) {
        const QString entered = QString::number(m_num);
        const QString last = QString::number(held);
        if (!MessageDlg(QStringLiteral("Новый номер ") + entered +
                            QStringLiteral(" меньше последнего выданного ") + last +
                            QStringLiteral(". Номера с ") + QString::number(m_num + 1) +
                            QStringLiteral(" по ") + last +
                            QStringLiteral(" будут выданы повторно. Установить?"),
                        MessageKind::Custom, this))
            return false;
        agreedFrom = held;
    }
    // The count is set; a journal that could not take the line is told of
    // once in the session.
    if (const QString notice = takeLedgerNotice(); !notice.isEmpty())
        MessageDlg(notice, MessageKind::Error, this);
    return true;
}

} // namespace km5
