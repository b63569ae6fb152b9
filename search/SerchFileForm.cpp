#include "search/SerchFileForm.h"

namespace km5 {

TSerchFileForm::TSerchFileForm(PassportHost *host, QWidget *parent) : QDialog(parent), m_host(host) {}

TSerchFileForm::~TSerchFileForm() = default;

} // namespace km5
