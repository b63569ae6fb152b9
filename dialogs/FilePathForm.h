#pragma once

#include <QDialog>

namespace km5 {

// "Установить путь к файлам ПАСПОРТов": sets Setting / FilePath.
class TFilePathForm : public QDialog {
    Q_OBJECT
public:
    explicit TFilePathForm(QWidget *parent = nullptr);
};

} // namespace km5
