#pragma once

#include "document/PassportFields.h"
#include "document/PassportHost.h"
#include "platform/FormMetrics.h"

#include <memory>
#include <QMainWindow>

class QMenu;
class QScrollArea;

namespace km5 {

class FileCommands;
class KeyPreview;
class MaskEdit;
class PassportView;
class PlainEdit;
class PrintCommand;
class TSerchFileForm;
class TPasportNumberForm;
class TFilePathForm;

// The passport editor: the window with its menu and the handlers of its
// commands and fields. The panels are built from the field catalogue by
// PassportView, the keys are seen first by KeyPreview, the file commands run
// in FileCommands and printing in PrintCommand. Elements, panels, menu
// actions and dialogs carry their catalogue names as object names.
class TMainForm : public QMainWindow, public PassportFields, public PassportHost {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    static QString initialCaption(); // "ПАСПОТР КМ-5"

    // The other three windows, created by the program after this one.
    void setCompanions(TSerchFileForm *search, TPasportNumberForm *number, TFilePathForm *path);

    // PassportFields
    QString elementText(const ElementSpec &element) const override;
    void setElementText(const ElementSpec &element, const QString &text) override;
    // PassportHost
    QString currentCaption() const override;
    void setCurrentCaption(const QString &caption) override;
    void loadPassport(const QString &path) override;
    void printPassports(const QStringList &paths, QWidget *window) override;
    void savePassportsPdf(const QStringList &paths, QWidget *window) override;

    // The passport format on a file (the 21 data fields).
    void SaveToFile(const QString &name);
    void LoadFromFile(const QString &name);

    // Screen pixels of a length in the 120 ppi layout.
    int scaled(int layoutPixels) const;
    QScrollArea *scrollBox() const;

    // Commands of the menu and the tool bar; each runs through runCommand.
    void NewClick();
    void OpenClick();
    void WriteClick();
    void DeleteClick();
    void PrintClick();
    void PreviewClick();
    void SavePdfClick();
    void SetPrinterClick();
    void ExitClick();
    void SerchFileClick();
    void SamplesClick();
    void SetPasportNumberClick();
    void N3Click();
    void AboutClick();
    // Open without its file dialog, on a name given from outside.
    void openFile(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildMenu();
    void placeWindow();
    void connectHandlers();
    // The marks of a field's text on the paper now chosen.
    void showFieldMarks(const ElementSpec &entry);
    void showAllFieldMarks();

    // Handlers of the window's own events.
    void FormCreate();
    void fillRecentMenu();
    void FormKeyDown(int key);
    void FormKeyPress(QChar key);
    void KM_5NumberEditChange();
    void HeaderDataEditChange();
    void FooterDataEditChange();
    void HeaderDataEditDblClick();

    void askToClose();
    void showToday();

    PlainEdit *plainEdit(const char *name) const;

    FormMetrics m_metrics;
    std::unique_ptr<PassportView> m_view;
    // After the view: it goes first, and with it the key preview.
    std::unique_ptr<KeyPreview> m_keys;
    std::unique_ptr<FileCommands> m_files;
    QMenu *m_recentMenu = nullptr;
    std::unique_ptr<PrintCommand> m_print;
    bool m_shown = false;

    TSerchFileForm *m_search = nullptr;
    TPasportNumberForm *m_number = nullptr;
    TFilePathForm *m_path = nullptr;
};

} // namespace km5
