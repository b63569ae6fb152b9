#include "printing/PrintCommand.h"

namespace km5 {

PrintCommand::PrintCommand(QWidget *window, const PassportFields *fields,
                           std::function<QString()> caption)
    : m_window(window), m_fields(fields), m_caption(std::move(caption)) {}

PrintCommand::~PrintCommand() = default;

void PrintCommand::PrintClick() {}

void PrintCommand::SetPrinterClick() {}

} // namespace km5
