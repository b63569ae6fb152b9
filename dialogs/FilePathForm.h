#pragma once

#include <QDialog>

class QPushButton;

namespace km5 {

class PlainEdit;

// "Установить путь к файлам ПАСПОРТов": sets Setting / FilePath. Created once
// at start-up; the edit field keeps what was typed from one opening to the
// next.
class TFilePathForm : public QDialog {
    Q_OBJECT
public:
    explicit TFilePathForm(QWidget *parent = nullptr);

    void BitBtn1Click();

    PlainEdit *filePathEdit() const { return m_filePathEdit; }
    QPushButton *okButton() const { return m_okButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    int scaled(int layoutPixels) const;

    double m_scale = 1.0;
    PlainEdit *m_filePathEdit = nullptr;
    QPushButton *m_okButton = nullptr;
};

} // namespace km5
