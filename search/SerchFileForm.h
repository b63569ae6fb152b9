#pragma once

#include "search/PassportHost.h"

#include <QDialog>

namespace km5 {

// The search window: every passport file of a folder in a sortable table.
// Created once at start-up, shown modally by "Поиск".
class TSerchFileForm : public QDialog {
    Q_OBJECT
public:
    TSerchFileForm(PassportHost *host, QWidget *parent = nullptr);
    ~TSerchFileForm() override;

private:
    PassportHost *m_host;
};

} // namespace km5
