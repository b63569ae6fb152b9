#include "document/CsvText.h"

namespace km5 {

namespace {

const QByteArray ByteOrderMark("\xEF\xBB\xBF");

// A value a spreadsheet takes for a formula when it opens the file: one that
// starts with "=" or "@", or with a sign and more than a plain number.
bool readsAsFormula(QStringView value) {
    if (value.isEmpty())
        return false;
    const QChar first = value.front();
    if (first == u'=' || first == u'@')
        return true;
    if (first != u'+' && first != u'-')
        return false;
    for (const QChar c : value.mid(1))
        if (!c.isDigit() && c != u' ' && c != u',' && c != u'.')
            return true;
    return false;
}

// Whether a value is written with an apostrophe before it: one that reads
// as a formula, or one that already starts with apostrophes before such a
// value, so that reading the file takes exactly the one apostrophe off that
// writing put on.
bool takesMark(QStringView value) {
    while (value.startsWith(u'\''))
        value = value.sliced(1);
    return readsAsFormula(value);
}

QString joined(const QStringList &record) {
    QString text;
    for (qsizetype i = 0; i < record.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(';');
        text += csvField(record[i]);
    }
    return text + QLatin1String("\r\n");
}

} // namespace

QString csvField(const QString &rawValue) {
    // The apostrophe makes the spreadsheet show such a value as text, instead
    // of running what another workstation's file holds.
    const QString value = takesMark(rawValue) ? QLatin1Char('\'') + rawValue : rawValue;
    const bool quoted = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) ||
                        value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')) ||
                        (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quoted)
        return value;
    QString out = value;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QByteArray csvRecord(const QStringList &record) {
    return joined(record).toUtf8();
}

QByteArray csvBytes(const std::vector<QStringList> &records) {
    QString text;
    for (const QStringList &record : records)
        text += joined(record);
    return ByteOrderMark + text.toUtf8();
}

std::vector<QStringList> parseCsv(const QByteArray &bytes, std::vector<bool> *complete) {
    std::vector<QStringList> records;
    if (complete)
        complete->clear();
    const QString text = QString::fromUtf8(bytes.startsWith(ByteOrderMark)
                                               ? QByteArrayView(bytes).sliced(ByteOrderMark.size())
                                               : QByteArrayView(bytes));
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        QStringList record;
        bool ended = false;
        for (;;) {
            QString field;
            if (i < n && text[i] == u'"') {
                ++i;
                for (;;) {
                    const qsizetype quote = text.indexOf(u'"', i);
                    if (quote < 0) { // cut short inside the quotes
                        field += QStringView(text).mid(i);
                        i = n;
                        break;
                    }
                    field += QStringView(text).mid(i, quote - i);
                    i = quote + 1;
                    if (i < n && text[i] == u'"') {
                        field += u'"';
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            // Up to the separator or the line's end; after a closing quote
            // nothing should stand there, and what does is kept.
            qsizetype end = i;
            while (end < n && text[end] != u';' && text[end] != u'\n' && text[end] != u'\r')
                ++end;
            field += QStringView(text).mid(i, end - i);
            i = end;
            if (field.startsWith(u'\'') && takesMark(QStringView(field).sliced(1)))
                field.remove(0, 1);
            record << field;
            if (i < n && text[i] == u';') {
                ++i;
                continue;
            }
            if (i < n && text[i] == u'\r')
                ++i;
            if (i < n && text[i] == u'\n') {
                ++i;
                ended = true;
            }
            break;
        }
        records.push_back(std::move(record));
        if (complete)
            complete->push_back(ended);
    }
    return records;
}

QStringList parseCsvRecord(QByteArrayView record) {
    if (record.contains('"') || record.contains('\r') || record.contains('\n')) {
        std::vector<QStringList> records = parseCsv(record.toByteArray());
        return records.empty() ? QStringList() : records.front();
    }
    // No quotes: the fields are what stands between the separators.
    QStringList fields;
    qsizetype start = 0;
    for (;;) {
        const qsizetype separator = record.indexOf(';', start);
        const QByteArrayView raw =
            record.sliced(start, (separator < 0 ? record.size() : separator) - start);
        QString field = QString::fromUtf8(raw);
        if (field.startsWith(u'\'') && takesMark(QStringView(field).sliced(1)))
            field.remove(0, 1);
        fields << field;
        if (separator < 0)
            return fields;
        start = separator + 1;
    }
}

} // namespace km5
