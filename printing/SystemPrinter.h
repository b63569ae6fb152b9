#pragma once

#include "printing/Printer.h"

#include <memory>
#include <QPrinter>

namespace km5 {

// The system's printer through Qt's print support: CUPS queues (the server
// comes from CUPS_SERVER or the system's client settings), or a PDF file where
// no printer is installed or the user picks one.
class SystemPrinter : public Printer {
public:
    SystemPrinter();
    ~SystemPrinter() override;

    QPrinter &settings() override { return m_printer; }
    bool printing() const override { return m_painter != nullptr; }
    void setTitle(const QString &title) override;
    QPainter &beginDoc() override;
    void endDoc() override;
    void abortDoc() override;

private:
    QPrinter m_printer;
    std::unique_ptr<QPainter> m_painter;
};

} // namespace km5
