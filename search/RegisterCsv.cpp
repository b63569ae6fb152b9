#include "search/RegisterCsv.h"

#include "document/FieldCatalogue.h"
#include "platform/FileReplacement.h"
#include "platform/IniDocument.h"
#include "platform/PlatformError.h"

namespace km5 {

QStringList registerCaptions() {
    QStringList captions{QStringLiteral("Имя файла")};
    for (const ElementSpec *field : storedFields())
        captions << QString::fromUtf8(field->accessibleName);
    return captions;
}

QStringList registerRecord(const QString &path, const QString &fileName, bool *read) {
    QStringList record{fileName};
    const IniFile file(path);
    const bool readable = file.isReadable();
    if (read)
        *read = readable;
    const IniDocument document = readable ? file.load() : IniDocument();
    for (const ElementSpec *field : storedFields())
        record << document.readString(QString::fromUtf8(field->section),
                                      QString::fromUtf8(field->key), QString());
    return record;
}

void writeCsvFile(const QString &path, const QByteArray &bytes) {
    if (!FileReplacement::write(path, bytes, FileReplacement::InPlace::Padded))
        throw PlatformError::unableToWrite(path);
}

} // namespace km5
