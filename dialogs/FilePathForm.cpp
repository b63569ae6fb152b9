#include "dialogs/FilePathForm.h"

namespace km5 {

TFilePathForm::TFilePathForm(QWidget *parent) : QDialog(parent) {}

} // namespace km5
