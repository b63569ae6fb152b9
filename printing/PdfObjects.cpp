#include "printing/PdfObjects.h"

#include <QRegularExpression>

namespace km5 {

// An object's dictionary: what stands between "obj" and "stream" or "endobj".
QByteArray pdfDictionaryOf(const QByteArray &object) {
    const qsizetype from = object.indexOf("obj") + 3;
    qsizetype to = object.indexOf("stream", from);
    if (to < 0)
        to = object.indexOf("endobj", from);
    return object.mid(from, to < 0 ? -1 : to - from);
}

// The object number of an indirect reference "/Key N 0 R"; -1 when none.
int pdfReferenceIn(const QByteArray &dict, const char *key) {
    const QRegularExpression re(QStringLiteral("/%1\\s+(\\d+)\\s+0\\s+R").arg(QLatin1String(key)));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(dict));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfNameIn(const QByteArray &dict, const char *key) {
    const QRegularExpression re(
        QStringLiteral("/%1\\s*/([^\\s/<>\\[\\]()]+)").arg(QLatin1String(key)));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(dict));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Reads the cross-reference table the last "startxref" points at and cuts
// the file into objects at the offsets it lists.
std::optional<PdfObjects> PdfObjects::read(const QByteArray &pdf) {
    const qsizetype start = pdf.lastIndexOf("startxref");
    if (start < 0)
        return std::nullopt;
    bool ok = false;
    const qsizetype xref = pdf.mid(start + 9, 24).simplified().split(' ').value(0).toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= start || !pdf.mid(xref).startsWith("xref"))
        return std::nullopt;
    const qsizetype trailerAt = pdf.indexOf("trailer", xref);
    if (trailerAt < 0 || trailerAt > start)
        return std::nullopt;
    const QList<QByteArray> table = pdf.mid(xref + 4, trailerAt - xref - 4).simplified().split(' ');
    std::map<qsizetype, int> numberAt; // offset -> object number
    for (qsizetype i = 0; i + 1 < table.size();) {
        const int first = table[i].toInt(&ok);
        const int count = ok ? table[i + 1].toInt(&ok) : 0;
        if (!ok || count < 0 || i + 2 + 3 * qsizetype(count) > table.size())
            return std::nullopt;
        i += 2;
        for (int k = 0; k < count; ++k, i += 3) {
            const qsizetype offset = table[i].toLongLong(&ok);
            if (!ok)
                return std::nullopt;
            if (table[i + 2] == "n") {
                if (offset <= 0 || offset >= xref || numberAt.count(offset))
                    return std::nullopt;
                numberAt[offset] = first + k;
            }
        }
    }
    if (numberAt.empty())
        return std::nullopt;
    const qsizetype dictAt = pdf.indexOf("<<", trailerAt);
    const qsizetype dictEnd = pdf.lastIndexOf(">>", start);
    if (dictAt < 0 || dictEnd < dictAt)
        return std::nullopt;

    PdfObjects file;
    file.header = pdf.left(numberAt.begin()->first);
    file.trailer = pdf.mid(dictAt, dictEnd + 2 - dictAt);
    for (auto it = numberAt.begin(); it != numberAt.end(); ++it) {
        const auto next = std::next(it);
        const qsizetype end = next == numberAt.end() ? xref : next->first;
        const QByteArray bytes = pdf.mid(it->first, end - it->first);
        if (!bytes.startsWith(QByteArray(QByteArray::number(it->second) + " 0 obj")) ||
            file.objects.count(it->second))
            return std::nullopt;
        file.objects[it->second] = bytes;
        file.order.push_back(it->second);
    }
    return file;
}

const QByteArray *PdfObjects::object(int number) const {
    const auto it = objects.find(number);
    return it == objects.end() ? nullptr : &it->second;
}

// The bytes of a stream object's data, undone from Flate where it is
// compressed; nothing for another filter or a length that does not fit.
std::optional<QByteArray> PdfObjects::streamData(int number) const {
    const QByteArray *o = object(number);
    if (!o)
        return std::nullopt;
    const QByteArray dict = pdfDictionaryOf(*o);
    qsizetype at = o->indexOf("stream", o->indexOf("obj") + 3);
    if (at < 0)
        return std::nullopt;
    at += 6;
    if (o->mid(at, 2) == "\r\n")
        at += 2;
    else if (o->mid(at, 1) == "\n")
        ++at;
    qsizetype length = -1;
    if (const int ref = pdfReferenceIn(dict, "Length"); ref >= 0) {
        if (const QByteArray *l = object(ref))
            length = pdfDictionaryOf(*l).trimmed().toLongLong();
    } else {
        static const QRegularExpression direct(QStringLiteral("/Length\\s+(\\d+)"));
        const QRegularExpressionMatch m = direct.match(QString::fromLatin1(dict));
        if (m.hasMatch())
            length = m.captured(1).toLongLong();
    }
    if (length < 0 || at + length > o->size())
        return std::nullopt;
    QByteArray data = o->mid(at, length);
    const QString filter = pdfNameIn(dict, "Filter");
    if (filter.isEmpty())
        return data;
    if (filter != QLatin1String("FlateDecode"))
        return std::nullopt;
    // qUncompress wants the length first; it grows its buffer past a short one.
    QByteArray prefixed(4, '\0');
    prefixed[0] = char(0x00);
    prefixed[1] = char(0x10);
    const QByteArray plain = qUncompress(prefixed + data);
    if (plain.isEmpty() && !data.isEmpty())
        return std::nullopt;
    return plain;
}

void PdfObjects::replace(int number, const QByteArray &body) {
    objects[number] = QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
}

// Writes a new stream in the place of stream object `number`, keeping its
// length object where it had one. extra: dictionary entries besides the length.
void PdfObjects::replaceStream(int number, const QByteArray &extra, const QByteArray &data) {
    const QByteArray *o = object(number);
    const int lengthRef = o ? pdfReferenceIn(pdfDictionaryOf(*o), "Length") : -1;
    QByteArray length = QByteArray::number(data.size());
    if (lengthRef >= 0 && object(lengthRef)) {
        replace(lengthRef, length);
        length = QByteArray::number(lengthRef) + " 0 R";
    }
    replace(number, "<<\n/Length " + length + "\n" + extra + ">>\nstream\n" + data + "\nendstream");
}

void PdfObjects::renameBaseFont(int number, const QString &name) {
    QByteArray &o = objects[number];
    const QByteArray dict = pdfDictionaryOf(o);
    static const QRegularExpression base(QStringLiteral("/BaseFont\\s*/[^\\s/<>\\[\\]()]+"));
    QString text = QString::fromLatin1(dict);
    text.replace(base, QStringLiteral("/BaseFont /") + name);
    const qsizetype at = o.indexOf(dict);
    o.replace(at, dict.size(), text.toLatin1());
}

QByteArray PdfObjects::write() const {
    QByteArray out = header;
    std::map<int, qsizetype> offsets;
    for (const int n : order) {
        offsets[n] = out.size();
        out += objects.at(n);
    }
    const int size = offsets.rbegin()->first + 1;
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int n = 1; n < size; ++n) {
        const auto it = offsets.find(n);
        out += it == offsets.end()
                   ? QByteArray("0000000000 65535 f \n")
                   : QByteArray::number(it->second).rightJustified(10, '0') + " 00000 n \n";
    }
    static const QRegularExpression sizeKey(QStringLiteral("/Size\\s+\\d+"));
    const QByteArray sized = QString::fromLatin1(trailer)
                                 .replace(sizeKey, QStringLiteral("/Size %1").arg(size))
                                 .toLatin1();
    out += "trailer\n" + sized + "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray pdfHexString(const QByteArray &bytes) {
    return '<' + bytes.toHex().toUpper() + '>';
}

} // namespace km5
