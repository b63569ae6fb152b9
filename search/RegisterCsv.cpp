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

namespace {

// A value a spreadsheet takes for a formula when it opens the file: one that
// starts with "=" or "@", or with a sign and more than a plain number.
bool readsAsFormula(const QString &value) {
    if (value.isEmpty())
        return false;
    const QChar first = value.front();
    if (first == u'=' || first == u'@')
        return true;
    if (first != u'+' && first != u'-')
        return false;
    for (const QChar c : QStringView(value).mid(1))
        if (!c.isDigit() && c != u' ' && c != u',' && c != u'.')
            return true;
    return false;
}

} // namespace

QString csvField(const QString &rawValue) {
    // The apostrophe makes the spreadsheet show such a value as text, instead
    // of running what another workstation's file holds.
    const QString value = readsAsFormula(rawValue) ? QLatin1Char('\'') + rawValue : rawValue;
    const bool quoted = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) ||
                        value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')) ||
                        (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quoted)
        return value;
    QString out = value;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QByteArray csvBytes(const std::vector<QStringList> &records) {
    QString text;
    for (const QStringList &record : records) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(';');
            text += csvField(record[i]);
        }
        text += QLatin1String("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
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
    if (!FileReplacement::write(path, bytes))
        throw PlatformError::unableToWrite(path);
}

} // namespace km5
