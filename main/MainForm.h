#pragma once

#include "document/PassportFields.h"
#include "search/PassportHost.h"

#include <QMainWindow>

namespace km5 {

class TSerchFileForm;
class TPasportNumberForm;
class TFilePathForm;

// The passport editor: the four printed panels built from the field
// catalogue, the menu, the tool bar and every file command.
class TMainForm : public QMainWindow, public PassportFields, public PassportHost {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // The other three windows, created by the program after this one.
    void setCompanions(TSerchFileForm *search, TPasportNumberForm *number, TFilePathForm *path);

    // PassportFields
    QString elementText(const ElementSpec &element) const override;
    void setElementText(const ElementSpec &element, const QString &text) override;
    // PassportHost
    QString currentCaption() const override;
    void setCurrentCaption(const QString &caption) override;
    void loadPassport(const QString &path) override;

private:
    TSerchFileForm *m_search = nullptr;
    TPasportNumberForm *m_number = nullptr;
    TFilePathForm *m_path = nullptr;
};

} // namespace km5
