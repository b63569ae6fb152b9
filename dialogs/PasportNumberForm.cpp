#include "dialogs/PasportNumberForm.h"

namespace km5 {

TPasportNumberForm::TPasportNumberForm(QWidget *parent) : QDialog(parent) {}

} // namespace km5
