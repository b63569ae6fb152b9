#include "platform/IniFile.h"

#include "platform/FileReplacement.h"
#include "platform/IniReading.h"
#include "platform/PlatformError.h"

#include <utility>

namespace km5 {

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

IniDocument IniFile::load() const {
    QByteArray bytes;
    if (IniReading::read(m_fileName, &bytes, IniReading::TypeCheck::AskFileSystem) !=
        IniReading::Result::Read)
        return IniDocument();
    return IniDocument::fromText(std::move(bytes));
}

IniDocument IniFile::loadListed() const {
    QByteArray bytes;
    if (IniReading::read(m_fileName, &bytes, IniReading::TypeCheck::ListedAsRegular) !=
        IniReading::Result::Read)
        return IniDocument();
    return IniDocument::fromText(std::move(bytes));
}

bool IniFile::isReadable() const {
    QByteArray bytes;
    return IniReading::read(m_fileName, &bytes, IniReading::TypeCheck::AskFileSystem) ==
           IniReading::Result::Read;
}

bool IniFile::loadIfReadable(IniDocument *document) const {
    QByteArray bytes;
    if (IniReading::read(m_fileName, &bytes, IniReading::TypeCheck::AskFileSystem) !=
        IniReading::Result::Read) {
        *document = IniDocument();
        return false;
    }
    *document = IniDocument::fromText(std::move(bytes));
    return true;
}

IniDocument IniFile::loadForUpdate() const {
    QByteArray bytes;
    switch (IniReading::read(m_fileName, &bytes, IniReading::TypeCheck::AskFileSystem)) {
    case IniReading::Result::Missing:
        return IniDocument();
    case IniReading::Result::Read:
        return IniDocument::fromText(std::move(bytes));
    case IniReading::Result::Unusable:
        break;
    }
    throw PlatformError::unableToWrite(m_fileName);
}

void IniFile::save(const IniDocument &document) const {
    // A file the reader would refuse is never written: it would read as
    // empty, and every later write of it would fail.
    const QByteArray bytes = document.toBytes();
    if (!IniDocument::takes(bytes) || !FileReplacement::write(m_fileName, bytes))
        throw PlatformError::unableToWrite(m_fileName);
}

QString IniFile::ReadString(const QString &section, const QString &key,
                            const QString &defaultValue) const {
    return load().readString(section, key, defaultValue);
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    IniDocument document = loadForUpdate();
    document.writeString(section, key, value);
    save(document);
}

int IniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const {
    return load().readInteger(section, key, defaultValue);
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::EraseSection(const QString &section) {
    IniDocument document = loadForUpdate();
    if (!document.hasSection(section))
        return; // nothing to erase: the file is not touched (nor created)
    document.eraseSection(section);
    save(document);
}

} // namespace km5
