#include "document/LedgerRecord.h"

#include "document/CsvText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace km5 {

namespace {

const QByteArray ByteOrderMark("\xEF\xBB\xBF");
constexpr qsizetype CheckedFields = 7; // the fields the check covers

QString kindText(LedgerKind kind) {
    switch (kind) {
    case LedgerKind::Issued:
        return QStringLiteral("выдан");
    case LedgerKind::CountSet:
        return QStringLiteral("счёт установлен");
    case LedgerKind::Saved:
        return QStringLiteral("записан");
    case LedgerKind::Started:
        return QStringLiteral("журнал начат");
    }
    return {};
}

bool kindOf(const QString &text, LedgerKind *kind) {
    for (const LedgerKind k :
         {LedgerKind::Issued, LedgerKind::CountSet, LedgerKind::Saved, LedgerKind::Started})
        if (text == kindText(k)) {
            *kind = k;
            return true;
        }
    return false;
}

// A line break in a field (a file name may hold one) is written as a blank:
// a record is always one line, so a line cut short and an unbalanced quote in
// it can never run on into the next record.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QStringList fieldsOf(const LedgerRecord &record) {
    return {kindText(record.kind),
            QString::number(record.number),
            oneLine(record.when),
            oneLine(record.login),
            oneLine(record.host),
            record.kind == LedgerKind::CountSet ? QString::number(record.from) : QString(),
            record.kind == LedgerKind::Saved ? oneLine(record.file) : QString()};
}

// CRC-16 (ISO 3309, as zip and HDLC have it) of the record's bytes before
// the check, as four hex digits: a line cut anywhere, or ending in the zeros
// a power cut may leave, fails it. Byte by byte from a table, as a journal
// of ten thousand lines is checked whole at every opening of the numbers
// window.
constexpr std::array<quint16, 256> CrcTable = [] {
    std::array<quint16, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        quint16 crc = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
        table[i] = crc;
    }
    return table;
}();

using CheckDigits = std::array<char, 4>;

CheckDigits checkOf(QByteArrayView body) {
    quint16 crc = 0xFFFF;
    for (const char c : body)
        crc = quint16((crc >> 8) ^ CrcTable[(crc ^ quint8(c)) & 0xFF]);
    crc ^= 0xFFFF;
    const char *const hex = "0123456789ABCDEF";
    return {hex[(crc >> 12) & 15], hex[(crc >> 8) & 15], hex[(crc >> 4) & 15], hex[crc & 15]};
}

QByteArray bodyOf(const QStringList &fields) {
    QByteArray body = csvRecord(fields);
    body.chop(2); // CR LF
    return body;
}

// A record without quotes or marks, from its bytes.
bool plainRecord(QByteArrayView raw, LedgerRecord *record) {
    std::array<QByteArrayView, CheckedFields + 1> fields;
    qsizetype start = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const qsizetype separator = raw.indexOf(';', start);
        const bool lastField = i + 1 == fields.size();
        if ((separator < 0) != lastField)
            return false;
        fields[i] = raw.sliced(start, (lastField ? raw.size() : separator) - start);
        start = separator + 1;
    }
    static const std::array<QByteArray, 4> kinds = {
        kindText(LedgerKind::Issued).toUtf8(), kindText(LedgerKind::CountSet).toUtf8(),
        kindText(LedgerKind::Saved).toUtf8(), kindText(LedgerKind::Started).toUtf8()};
    const auto kind = std::find(kinds.begin(), kinds.end(), fields[0]);
    if (kind == kinds.end())
        return false;
    record->kind = LedgerKind(kind - kinds.begin());
    bool ok = false;
    record->number = fields[1].toInt(&ok);
    if (!ok)
        return false;
    record->when = QString::fromUtf8(fields[2]);
    record->login = QString::fromUtf8(fields[3]);
    record->host = QString::fromUtf8(fields[4]);
    if (record->kind == LedgerKind::CountSet) {
        record->from = fields[5].toInt(&ok);
        if (!ok)
            return false;
    }
    if (record->kind == LedgerKind::Saved)
        record->file = QString::fromUtf8(fields[6]);
    return true;
}

} // namespace

QStringList ledgerCaptions() {
    return {QStringLiteral("Запись"),        QStringLiteral("Номер"),
            QStringLiteral("Дата и время"),  QStringLiteral("Пользователь"),
            QStringLiteral("Рабочее место"), QStringLiteral("Прежний счёт"),
            QStringLiteral("Файл"),          QStringLiteral("Контроль")};
}

QByteArray ledgerLine(const LedgerRecord &record) {
    const QByteArray body = bodyOf(fieldsOf(record));
    const CheckDigits check = checkOf(body);
    return body + ';' + QByteArray(check.data(), qsizetype(check.size())) + "\r\n";
}

LedgerReading parseLedger(const QByteArray &bytes) {
    LedgerReading reading;
    reading.exists = true;
    QByteArrayView all(bytes);
    if (all.startsWith(ByteOrderMark))
        all = all.sliced(ByteOrderMark.size());
    QByteArray captions = csvRecord(ledgerCaptions());
    captions.chop(2);
    reading.records.reserve(std::size_t(all.size() / 64));
    qsizetype at = 0;
    bool first = true;
    while (at < all.size()) {
        // One record a line: no field holds a line break (see fieldsOf), so
        // a line cut short, whatever it holds, never takes the next one in.
        qsizetype end = all.indexOf('\n', at);
        if (end < 0)
            end = all.size();
        QByteArrayView raw = all.sliced(at, end - at);
        at = end + 1;
        while (raw.endsWith('\r'))
            raw.chop(1);
        if (std::exchange(first, false) && raw == captions)
            continue;
        // A record whose check holds is whole, with or without the line end
        // (a write cut short just before it): everything was written but
        // that. The check is never quoted, so it follows the last ";".
        const qsizetype lastSeparator = raw.lastIndexOf(';');
        if (lastSeparator < 0 || raw.sliced(lastSeparator + 1) !=
                                     QByteArrayView(checkOf(raw.first(lastSeparator)).data(), 4)) {
            ++reading.skipped;
            continue;
        }
        LedgerRecord record;
        if (!raw.contains('"') && !raw.contains('\'')) {
            // Nothing quoted or marked, as nearly every record: the fields
            // are taken from the bytes as they stand.
            if (plainRecord(raw, &record))
                reading.records.push_back(std::move(record));
            else
                ++reading.skipped;
            continue;
        }
        const QStringList fields = parseCsvRecord(raw);
        bool numberOk = false;
        bool fromOk = true;
        if (fields.size() == CheckedFields + 1 && kindOf(fields[0], &record.kind)) {
            record.number = fields[1].toInt(&numberOk);
            record.when = fields[2];
            record.login = fields[3];
            record.host = fields[4];
            if (record.kind == LedgerKind::CountSet)
                record.from = fields[5].toInt(&fromOk);
            if (record.kind == LedgerKind::Saved)
                record.file = fields[6];
        }
        if (numberOk && fromOk)
            reading.records.push_back(std::move(record));
        else
            ++reading.skipped;
    }
    return reading;
}

QByteArray ledgerHead() {
    return ByteOrderMark + csvRecord(ledgerCaptions());
}

} // namespace km5
