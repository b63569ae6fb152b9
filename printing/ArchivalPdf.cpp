#include "printing/ArchivalPdf.h"

#include "document/FieldCatalogue.h"

#include <algorithm>
#include <map>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <vector>

namespace km5 {

namespace {

// A PDF file as Qt writes it: the bytes before the first object, every
// object's bytes by number, in the order they stand, and the trailer.
struct PdfObjects {
    QByteArray header;
    // Each value runs from "N 0 obj" up to the next object or the table, whatever stands between
    // included.
    std::map<int, QByteArray> objects;
    // The numbers to write; an object missing from this list is not written even if objects holds
    // it.
    std::vector<int> order;
    QByteArray trailer; // the trailer's dictionary, "<<" to ">>"
};

// Reads the cross-reference table the last "startxref" points at and cuts
// the file into objects at the offsets it lists.
std::optional<PdfObjects> readObjects(const QByteArray &pdf) {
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

// An object's dictionary: what stands between "obj" and "stream" or "endobj".
QByteArray dictionaryOf(const QByteArray &object) {
    // For an object that is a bare number, "12 0 obj 345 endobj", the result is that number with
    // its blanks; streamData reads an indirect length this way.
    const qsizetype from = object.indexOf("obj") + 3;
    qsizetype to = object.indexOf("stream", from);
    if (to < 0)
        to = object.indexOf("endobj", from);
    return object.mid(from, to < 0 ? -1 : to - from);
}

// The object number of an indirect reference "/Key N 0 R"; -1 when none.
int referenceIn(const QByteArray &dict, const char *key) {
    // The "0 R" is required, so "/Length 12 0 R" gives 12 and "/Length 345" gives -1.
    const QRegularExpression re(QStringLiteral("/%1\\s+(\\d+)\\s+0\\s+R").arg(QLatin1String(key)));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(dict));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Reads a name value without its slash: "/Filter /FlateDecode" gives "FlateDecode". Null when the
// key is absent or its value is no name.
QString nameIn(const QByteArray &dict, const char *key) {
    const QRegularExpression re(
        QStringLiteral("/%1\\s*/([^\\s/<>\\[\\]()]+)").arg(QLatin1String(key)));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(dict));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Edits the objects of one PdfObjects in place, by number. It keeps a reference, so the file must
// outlive it.
class Rewriter {
public:
    explicit Rewriter(PdfObjects &file) : m_file(file) {}

    // Null for an unknown number, so the -1 of referenceIn can be passed straight in. std::map
    // does not move its values: the pointer outlasts replace() of other objects, but replace() of
    // the same number changes what it points at.
    const QByteArray *object(int number) const {
        const auto it = m_file.objects.find(number);
        return it == m_file.objects.end() ? nullptr : &it->second;
    }

    // The bytes of a stream object's data, undone from Flate where it is
    // compressed; nothing for another filter or a length that does not fit.
    std::optional<QByteArray> streamData(int number) const {
        const QByteArray *o = object(number);
        if (!o)
            return std::nullopt;
        const QByteArray dict = dictionaryOf(*o);
        qsizetype at = o->indexOf("stream", o->indexOf("obj") + 3);
        if (at < 0)
            return std::nullopt;
        at += 6;
        if (o->mid(at, 2) == "\r\n")
            at += 2;
        else if (o->mid(at, 1) == "\n")
            ++at;
        qsizetype length = -1;
        if (const int ref = referenceIn(dict, "Length"); ref >= 0) {
            if (const QByteArray *l = object(ref))
                length = dictionaryOf(*l).trimmed().toLongLong();
        } else {
            static const QRegularExpression direct(QStringLiteral("/Length\\s+(\\d+)"));
            const QRegularExpressionMatch m = direct.match(QString::fromLatin1(dict));
            if (m.hasMatch())
                length = m.captured(1).toLongLong();
        }
        if (length < 0 || at + length > o->size())
            return std::nullopt;
        QByteArray data = o->mid(at, length);
        const QString filter = nameIn(dict, "Filter");
        if (filter.isEmpty())
            return data;
        if (filter != QLatin1String("FlateDecode"))
            return std::nullopt;
        // qUncompress wants the length first; it grows its buffer past a short one.
        QByteArray prefixed(4, '\0');
        // Read big-endian, the four bytes make 0x00100000, a first guess of 1,048,576 bytes.
        prefixed[0] = char(0x00);
        prefixed[1] = char(0x10);
        const QByteArray plain = qUncompress(prefixed + data);
        // qUncompress reports failure as an empty array, so empty output from non-empty input is
        // refused.
        if (plain.isEmpty() && !data.isEmpty())
            return std::nullopt;
        return plain;
    }

    // Replaces the whole object, old dictionary included. The number must already stand in the
    // file's order, since this adds nothing to it.
    void replace(int number, const QByteArray &body) {
        m_file.objects[number] = QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }

    // Writes a new stream in the place of stream object `number`, keeping its
    // length object where it had one. extra: dictionary entries besides the length.
    void replaceStream(int number, const QByteArray &extra, const QByteArray &data) {
        const QByteArray *o = object(number);
        const int lengthRef = o ? referenceIn(dictionaryOf(*o), "Length") : -1;
        QByteArray length = QByteArray::number(data.size());
        // The length object is rewritten too, because it stays in the file: left alone it would
        // state the old size.
        if (lengthRef >= 0 && object(lengthRef)) {
            replace(lengthRef, length);
            length = QByteArray::number(lengthRef) + " 0 R";
        }
        // Length counts data alone, not the line end before endstream. Nothing of the old
        // dictionary survives, so extra must name the filter if the data is compressed.
        replace(number,
                "<<\n/Length " + length + "\n" + extra + ">>\nstream\n" + data + "\nendstream");
    }

    void renameBaseFont(int number, const QString &name) {
        QByteArray &o = m_file.objects[number];
        const QByteArray dict = dictionaryOf(o);
        static const QRegularExpression base(QStringLiteral("/BaseFont\\s*/[^\\s/<>\\[\\]()]+"));
        QString text = QString::fromLatin1(dict);
        text.replace(base, QStringLiteral("/BaseFont /") + name);
        // dict is an exact slice of o, so it is found unchanged, and the replacement touches
        // nothing behind the dictionary.
        const qsizetype at = o.indexOf(dict);
        o.replace(at, dict.size(), text.toLatin1());
    }

private:
    PdfObjects &m_file;
};

// The hexadecimal codes of a CMap's text, with the brackets of arrays.
QList<QByteArray> cmapTokens(const QByteArray &text) {
    QList<QByteArray> tokens;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[' || c == ']') {
            tokens << QByteArray(1, c);
        } else if (c == '<' && i + 1 < text.size() && text[i + 1] != '<') {
            const qsizetype end = text.indexOf('>', i);
            if (end < 0)
                break;
            tokens << QByteArray::fromHex(text.mid(i + 1, end - i - 1));
            i = end;
        }
    }
    return tokens;
}

// Bytes count from the highest: 01 41 gives 0x0141, that is 321. An empty array gives 0.
uint codeOf(const QByteArray &bytes) {
    uint code = 0;
    for (const char b : bytes)
        code = (code << 8) | uchar(b);
    return code;
}

// Reads every glyph's characters (UTF-16BE) from a ToUnicode CMap.
std::optional<std::map<uint, QByteArray>> readCMap(const QByteArray &cmap) {
    std::map<uint, QByteArray> map;
    // Single codes are read first and ranges second, so a code given in both takes the range's
    // value.
    for (const bool ranges : {false, true}) {
        const QByteArray begin = ranges ? "beginbfrange" : "beginbfchar";
        const QByteArray end = ranges ? "endbfrange" : "endbfchar";
        for (qsizetype at = cmap.indexOf(begin); at >= 0; at = cmap.indexOf(begin, at)) {
            at += begin.size();
            const qsizetype stop = cmap.indexOf(end, at);
            if (stop < 0)
                return std::nullopt;
            const QList<QByteArray> t = cmapTokens(cmap.mid(at, stop - at));
            for (qsizetype i = 0; i < t.size();) {
                if (!ranges) {
                    if (i + 1 >= t.size())
                        return std::nullopt;
                    map[codeOf(t[i])] = t[i + 1];
                    i += 2;
                    continue;
                }
                if (i + 2 >= t.size())
                    return std::nullopt;
                const uint lo = codeOf(t[i]), hi = codeOf(t[i + 1]);
                // Refuses a reversed range and one of more than 65,536 codes, which two-byte codes
                // cannot fill.
                if (hi < lo || hi - lo > 0xffff)
                    return std::nullopt;
                if (t[i + 2] == "[") {
                    i += 3;
                    // The list gives each code its own destination: "<0003> <0005> [<0041> <0042>
                    // <0043>]" takes three tokens, and i must then stand on the closing bracket.
                    for (uint code = lo; code <= hi; ++code, ++i) {
                        if (i >= t.size() || t[i] == "]")
                            return std::nullopt;
                        map[code] = t[i];
                    }
                    if (i >= t.size() || t[i] != "]")
                        return std::nullopt;
                    ++i;
                } else {
                    QByteArray dst = t[i + 2];
                    if (dst.size() < 2)
                        return std::nullopt;
                    // One destination counts up in its last byte: "<0010> <0012> <0041>" gives
                    // 0x10 to U+0041, 0x11 to U+0042 and 0x12 to U+0043.
                    for (uint code = lo; code <= hi; ++code) {
                        map[code] = dst;
                        dst[dst.size() - 1] = char(uchar(dst.back()) + 1);
                    }
                    i += 3;
                }
            }
            at = stop;
        }
    }
    return map;
}

QByteArray hexCode(const QByteArray &bytes) {
    return '<' + bytes.toHex().toUpper() + '>';
}

// The map written again, one glyph a line: a glyph that reads as a control
// character (the engine's choice for the space's glyph, which a tab shares)
// reads as a blank; the .notdef glyph reads as nothing.
QByteArray fixedCMap(const QByteArray &cmap, const std::map<uint, QByteArray> &map) {
    std::vector<std::pair<uint, QByteArray>> entries;
    for (const auto &[code, dst] : map) {
        // Longer destinations, such as a ligature's letters or a surrogate pair, are kept as they
        // are.
        if (dst.size() != 2) {
            entries.emplace_back(code, dst);
            continue;
        }
        const uint unit = codeOf(dst);
        if (unit == 0)
            continue;
        // A tab, 0x0009, becomes 0x0020. The length 2 is needed, since the literal begins with a
        // NUL byte.
        entries.emplace_back(code, unit < 0x20 ? QByteArray("\x00\x20", 2) : dst);
    }
    const qsizetype spaceFrom = cmap.indexOf("begincodespacerange");
    const qsizetype spaceTo = cmap.indexOf("endcodespacerange");
    QByteArray space = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    if (spaceFrom >= 0 && spaceTo > spaceFrom) {
        // Taken from the start of the line, so the count before the keyword comes along; 17 is the
        // length of "endcodespacerange".
        const qsizetype lineStart = cmap.lastIndexOf('\n', spaceFrom) + 1;
        space = cmap.mid(lineStart, spaceTo + 17 - lineStart) + '\n';
    }
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n" +
                     space;
    // At most 100 entries a block, as a CMap reader may expect.
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        // 250 entries go out as blocks of 100, 100 and 50; the count in front must match the lines
        // of its block.
        const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        out += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
        for (std::size_t k = i; k < i + n; ++k) {
            QByteArray src(2, '\0');
            src[0] = char(entries[k].first >> 8);
            src[1] = char(entries[k].first & 0xff);
            out += hexCode(src) + ' ' + hexCode(entries[k].second) + '\n';
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    return out;
}

// A text string of the document information: UTF-16BE with its byte order mark.
QByteArray pdfText(const QString &s) {
    // The hexadecimal form needs no escaping of brackets or backslashes: "№" comes out as
    // <FEFF2116>.
    QByteArray bytes("\xfe\xff", 2);
    for (const QChar c : s) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xff);
    }
    return hexCode(bytes);
}

// Escapes <, >, & and the double quote; without it a firm name with "&" would break the XML.
QByteArray xmlText(const QString &s) {
    return s.toHtmlEscaped().toUtf8();
}

// Both date writers convert to UTC and stop at seconds, so the two records name the same instant.
QByteArray pdfDate(const QDateTime &t) {
    return "(D:" + t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)";
}

QByteArray xmpDate(const QDateTime &t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + 'Z';
}

QString producer() {
    return QStringLiteral("Qt ") + QLatin1String(qVersion());
}

QByteArray infoDictionary(const PdfDocumentInfo &info) {
    QByteArray d = "<<\n/Title " + pdfText(info.title) + '\n';
    // Empty properties are left out here and in xmpPacket under the same conditions; change both
    // together, as PDF/A wants the two to agree.
    if (!info.author.isEmpty())
        d += "/Author " + pdfText(info.author) + '\n';
    if (!info.subject.isEmpty())
        d += "/Subject " + pdfText(info.subject) + '\n';
    if (!info.keywords.isEmpty())
        d += "/Keywords " + pdfText(info.keywords) + '\n';
    d += "/Creator " + pdfText(info.creator) + "\n/Producer " + pdfText(producer()) +
         "\n/CreationDate " + pdfDate(info.created) + "\n/ModDate " + pdfDate(info.created) +
         "\n>>";
    return d;
}

// The XMP packet: the same properties as the document information, and the
// PDF/A part and conformance. Not compressed, as PDF/A wants it.
QByteArray xmpPacket(const PdfDocumentInfo &info) {
    // The names differ from the information dictionary: Author is dc:creator, Subject is
    // dc:description, Creator is xmp:CreatorTool. The bytes after begin= are the UTF-8 byte order
    // mark.
    QByteArray x =
        "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "   <dc:format>application/pdf</dc:format>\n"
        "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
        xmlText(info.title) + "</rdf:li></rdf:Alt></dc:title>\n";
    if (!info.author.isEmpty())
        x += "   <dc:creator><rdf:Seq><rdf:li>" + xmlText(info.author) +
             "</rdf:li></rdf:Seq></dc:creator>\n";
    if (!info.subject.isEmpty())
        x += "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlText(info.subject) +
             "</rdf:li></rdf:Alt></dc:description>\n";
    x += "  </rdf:Description>\n"
         "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
         "   <pdf:Producer>" +
         xmlText(producer()) + "</pdf:Producer>\n";
    if (!info.keywords.isEmpty())
        x += "   <pdf:Keywords>" + xmlText(info.keywords) + "</pdf:Keywords>\n";
    x += "  </rdf:Description>\n"
         "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
         "   <xmp:CreatorTool>" +
         xmlText(info.creator) + "</xmp:CreatorTool>\n   <xmp:CreateDate>" + xmpDate(info.created) +
         "</xmp:CreateDate>\n   <xmp:ModifyDate>" + xmpDate(info.created) +
         "</xmp:ModifyDate>\n"
         "  </rdf:Description>\n"
         "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
         "   <pdfaid:part>1</pdfaid:part>\n   <pdfaid:conformance>B</pdfaid:conformance>\n"
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
    return x;
}

QByteArray writeObjects(const PdfObjects &file) {
    QByteArray out = file.header;
    std::map<int, qsizetype> offsets;
    for (const int n : file.order) {
        // Offsets come from the output itself, so objects whose length has changed are still
        // listed rightly.
        offsets[n] = out.size();
        out += file.objects.at(n);
    }
    // One past the highest number, 42 when the last object is 41. At least one object is needed;
    // readObjects refuses an empty table.
    const int size = offsets.rbegin()->first + 1;
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int n = 1; n < size; ++n) {
        const auto it = offsets.find(n);
        // An entry is exactly 20 bytes, as readers seek in the table: offset 15 is written
        // "0000000015 00000 n " and a line feed. Unused numbers get a free entry.
        out += it == offsets.end()
                   ? QByteArray("0000000000 65535 f \n")
                   : QByteArray::number(it->second).rightJustified(10, '0') + " 00000 n \n";
    }
    QByteArray trailer = file.trailer;
    static const QRegularExpression sizeKey(QStringLiteral("/Size\\s+\\d+"));
    // Only Size changes; Root and Info keep their numbers, since objects are never renumbered.
    trailer = QString::fromLatin1(trailer)
                  .replace(sizeKey, QStringLiteral("/Size %1").arg(size))
                  .toLatin1();
    out += "trailer\n" + trailer + "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A number as typed, without the number sign its field shows and the
// underscores of the blank form line it starts as ("№ _______" is no number).
QString withoutNumberSign(QString text) {
    text = text.trimmed();
    if (text.startsWith(QChar(0x2116)))
        text.remove(0, 1);
    // The blank after the sign would hide the underscores from the loops: "№ 12__" goes by way of
    // "12__" to "12".
    text = text.trimmed();
    while (text.startsWith(QLatin1Char('_')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('_')))
        text.chop(1);
    return text.trimmed();
}

} // namespace

PdfDocumentInfo passportDocumentInfo(const PassportFields &fields) {
    // A control character a stored value keeps (a pasted tab or line break)
    // has no place in XML: the metadata shows a blank for it, in the document
    // information too, so that both say the same.
    const auto text = [&](std::string_view name) {
        QString value = fields.elementText(element(name));
        // Replaced before trimming, so a line break at either end vanishes.
        for (QChar &c : value)
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char(' ');
        return value.trimmed();
    };
    PdfDocumentInfo info;
    info.title = QStringLiteral("ПАСПОРТ КМ-5 № ") + withoutNumberSign(text("NumberProtocolEdit"));
    info.author = text("PoveritelFirmEdit");
    info.subject = text("OwnerFirmEdit");
    info.keywords = withoutNumberSign(text("KM_5NumberEdit"));
    info.creator = QStringLiteral("km5 " KM5_VERSION);
    info.created = QDateTime::currentDateTimeUtc();
    return info;
}

std::optional<QByteArray> finishArchivalPdf(const QByteArray &pdf, const PdfDocumentInfo &info) {
    std::optional<PdfObjects> file = readObjects(pdf);
    if (!file)
        return std::nullopt;
    const int root = referenceIn(file->trailer, "Root");
    const int infoObject = referenceIn(file->trailer, "Info");
    Rewriter rw(*file);
    // A missing reference is -1, which finds no object, so this covers it too.
    if (!rw.object(root) || !rw.object(infoObject))
        return std::nullopt;

    // The fonts: their ToUnicode maps, and the subset tag on the base names.
    std::vector<int> maps;
    // Collected here and applied after the loop, so each comparison below sees the names as they
    // were read.
    std::vector<std::pair<int, QString>> renames;
    // The word boundary keeps "/FontDescriptor" out.
    static const QRegularExpression fontType(QStringLiteral("/Type\\s*/Font\\b"));
    for (const int n : file->order) {
        const QByteArray dict = dictionaryOf(*rw.object(n));
        if (!QString::fromLatin1(dict).contains(fontType))
            continue;
        if (const int map = referenceIn(dict, "ToUnicode"); map >= 0)
            maps.push_back(map);
        const QString base = nameIn(dict, "BaseFont");
        int cidFont = -1;
        // A Type0 font has no descriptor of its own; its descendant CIDFont carries it.
        if (nameIn(dict, "Subtype") == QLatin1String("Type0")) {
            static const QRegularExpression descendant(
                QStringLiteral("/DescendantFonts\\s*\\[\\s*(\\d+)\\s+0\\s+R"));
            const QRegularExpressionMatch m = descendant.match(QString::fromLatin1(dict));
            cidFont = m.hasMatch() ? m.captured(1).toInt() : -1;
        }
        const QByteArray *withDescriptor = cidFont >= 0 ? rw.object(cidFont) : rw.object(n);
        if (!withDescriptor)
            continue;
        const QByteArray *descriptor =
            rw.object(referenceIn(dictionaryOf(*withDescriptor), "FontDescriptor"));
        if (!descriptor)
            continue;
        const QString tagged = nameIn(dictionaryOf(*descriptor), "FontName");
        static const QRegularExpression tag(QStringLiteral("^[A-Z]{6}\\+"));
        // "ABCDEF+Sans" against "Sans": six letters and the plus sign are the 7 dropped. A base
        // name that already has the tag does not match and stays.
        if (tag.match(tagged).hasMatch() && tagged.mid(7) == base) {
            renames.emplace_back(n, tagged);
            if (cidFont >= 0)
                renames.emplace_back(cidFont, tagged);
        }
    }
    for (const auto &[n, name] : renames)
        rw.renameBaseFont(n, name);
    for (const int n : maps) {
        const std::optional<QByteArray> cmap = rw.streamData(n);
        // One unreadable map gives up the whole file; the input bytes are untouched.
        if (!cmap)
            return std::nullopt;
        const std::optional<std::map<uint, QByteArray>> map = readCMap(*cmap);
        if (!map)
            return std::nullopt;
        // Flate, as Qt's other streams: qCompress gives a zlib stream after
        // a 4-byte length.
        rw.replaceStream(n, "/Filter /FlateDecode\n", qCompress(fixedCMap(*cmap, *map)).mid(4));
    }

    // Keeps the object's number, to which the trailer refers, and drops the old entries.
    rw.replace(infoObject, infoDictionary(info));
    const int metadata = referenceIn(dictionaryOf(*rw.object(root)), "Metadata");
    // The metadata stream is rewritten, not created: a catalogue without one is refused.
    if (!rw.object(metadata))
        return std::nullopt;
    rw.replaceStream(metadata, "/Type /Metadata\n/Subtype /XML\n", xmpPacket(info));
    return writeObjects(*file);
}

bool finishArchivalPdfFile(const QString &path, const PdfDocumentInfo &info,
                           const PdfFinisher &finish) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const std::optional<QByteArray> finished = finish(in.readAll(), info);
    in.close();
    if (!finished)
        return false;
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(*finished) == finished->size() &&
           out.commit();
}

} // namespace km5
