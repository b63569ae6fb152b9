#pragma once

#include <QString>

namespace km5 {

// What the search window needs of the main window: the caption that names the
// current passport file, and loading a passport into the editor.
class PassportHost {
public:
    virtual ~PassportHost() = default;
    virtual QString currentCaption() const = 0;
    virtual void setCurrentCaption(const QString &caption) = 0;
    virtual void loadPassport(const QString &path) = 0; // LoadFromFile
};

} // namespace km5
