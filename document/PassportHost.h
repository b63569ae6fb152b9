#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace km5 {

// What the search window and printing need of the main window: the caption
// that names the current passport file, and loading a passport into the editor.
class PassportHost {
public:
    virtual ~PassportHost() = default;
    virtual QString currentCaption() const = 0;
    virtual void setCurrentCaption(const QString &caption) = 0;
    virtual void loadPassport(const QString &path) = 0; // LoadFromFile
    // The passports of these files printed, or saved as PDF files, as the
    // print commands print the editor's passport; their dialogs and messages
    // come over `window`.
    virtual void printPassports(const QStringList &, QWidget *) {}
    virtual void savePassportsPdf(const QStringList &, QWidget *) {}
};

} // namespace km5
