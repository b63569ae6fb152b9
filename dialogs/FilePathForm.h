#pragma once

#include "platform/FormMetrics.h"

#include <QDialog>

class QPushButton;

namespace km5 {

class PlainEdit;

// "Установить путь к файлам ПАСПОРТов": sets Setting / FilePath. Each opening
// shows the stored path (the program's default folder when none is stored);
// a text typed and then left by the close box stays for the next opening.
// OK writes only a path the user changed: with a settings file shared by
// several workstations, an OK without typing never replaces the lab's path.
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
    void showStoredPath();
    int scaled(int layoutPixels) const;

    FormMetrics m_metrics;
    PlainEdit *m_filePathEdit = nullptr;
    QString m_shownPath; // the stored path as the field last took it
    QPushButton *m_okButton = nullptr;
};

} // namespace km5
