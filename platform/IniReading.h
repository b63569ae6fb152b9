#pragma once

#include <QByteArray>
#include <QString>

namespace km5 {

// The bytes of an INI file as IniFile reads them: one open and, for a file
// of a passport's size, one read, within MaxIniFileBytes; a record of a write
// cut short stands for the old bytes it keeps, and a file the reader refuses
// (IniDocument::takes) is unusable.
class IniReading {
public:
    enum class Result { Missing, Read, Unusable };
    // AskFileSystem: only a regular file is read. ListedAsRegular: a folder
    // listing has just found it to be one, and the file is not asked again.
    enum class TypeCheck { AskFileSystem, ListedAsRegular };

    static Result read(const QString &name, QByteArray *bytes, TypeCheck check);
};

} // namespace km5
