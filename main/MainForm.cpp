#include "main/MainForm.h"

namespace km5 {

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent) {}

TMainForm::~TMainForm() = default;

void TMainForm::setCompanions(TSerchFileForm *search, TPasportNumberForm *number,
                              TFilePathForm *path) {
    m_search = search;
    m_number = number;
    m_path = path;
}

QString TMainForm::elementText(const ElementSpec &) const { return {}; }

void TMainForm::setElementText(const ElementSpec &, const QString &) {}

QString TMainForm::currentCaption() const { return windowTitle(); }

void TMainForm::setCurrentCaption(const QString &caption) { setWindowTitle(caption); }

void TMainForm::loadPassport(const QString &) {}

} // namespace km5
