#include "search/RegisterCsv.h"

#include "document/FieldCatalogue.h"
#include "platform/FileReplacement.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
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
    // Read once: asking whether the file is readable reads it whole too.
    IniDocument document;
    const bool readable = IniFile(path).loadIfReadable(&document);
    if (read)
        *read = readable;
    for (const ElementSpec *field : storedFields())
        record << document.readString(QString::fromUtf8(field->section),
                                      QString::fromUtf8(field->key), QString());
    return record;
}

RegisterReading::RegisterReading(QString folder, QStringList names)
    : FolderReading(std::move(folder), std::move(names)),
      m_records(std::size_t(FolderReading::total())),
      m_read(std::size_t(FolderReading::total()), 0) {}

RegisterReading::~RegisterReading() {
    stop();
}

void RegisterReading::readFile(qsizetype i, const QString &path) {
    bool read = false;
    m_records[std::size_t(i)] = registerRecord(path, names()[i], &read);
    m_read[std::size_t(i)] = read;
}

QByteArray registerCsvBytes(const RegisterReading &reading, QStringList *unread) {
    std::vector<QStringList> records;
    const qsizetype n = reading.readCount();
    records.reserve(std::size_t(n) + 1);
    records.push_back(registerCaptions());
    for (qsizetype i = 0; i < n; ++i) {
        records.push_back(reading.record(i));
        if (!reading.wasRead(i) && unread)
            unread->append(reading.names()[i]);
    }
    return csvBytes(records);
}

void writeCsvFile(const QString &path, const QByteArray &bytes) {
    if (!FileReplacement::write(path, bytes, FileReplacement::InPlace::Padded))
        throw PlatformError::unableToWrite(path);
}

} // namespace km5
