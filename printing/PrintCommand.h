#pragma once

#include "document/PassportFields.h"

#include <QString>
#include <functional>

class QWidget;

namespace km5 {

// "Печать" and "Уст. принтера": one print job per copy, each composed from the
// live window's elements.
class PrintCommand {
public:
    PrintCommand(QWidget *window, const PassportFields *fields, std::function<QString()> caption);
    ~PrintCommand();

    void PrintClick();
    void SetPrinterClick();

private:
    QWidget *m_window;
    const PassportFields *m_fields;
    std::function<QString()> m_caption;
};

} // namespace km5
