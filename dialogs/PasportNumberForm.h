#pragma once

#include <QDialog>

namespace km5 {

// "Установить текущий номер паспорта КМ-5": sets the passport number.
class TPasportNumberForm : public QDialog {
    Q_OBJECT
public:
    explicit TPasportNumberForm(QWidget *parent = nullptr);
};

} // namespace km5
