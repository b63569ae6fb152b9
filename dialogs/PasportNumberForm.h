#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace km5 {

class MaskEdit;

// "Установить текущий номер паспорта КМ-5": shows and sets the new-passport
// count, the last number issued; the next new passport follows it. Created
// once at start-up; Num lasts the whole run.
class TPasportNumberForm : public QDialog {
    Q_OBJECT
public:
    explicit TPasportNumberForm(QWidget *parent = nullptr);

    void FormActivate();
    void NumberMaskEditChange();
    void BitBtn1Click();

    int num() const { return m_num; }
    MaskEdit *numberMaskEdit() const { return m_numberEdit; }
    QLabel *label1() const { return m_label1; }
    QPushButton *okButton() const { return m_okButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool storeCount();

    int m_num = 0;            // 16-bit
    int m_opened = 0;         // Num as the opening set it
    bool m_countRead = false; // whether the opening read the count
    MaskEdit *m_numberEdit = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QPushButton *m_okButton = nullptr;
};

} // namespace km5
