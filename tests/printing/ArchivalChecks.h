#pragma once

// Reads a written PDF file with qpdf, independently of the program's own
// reading, and checks the rules of PDF/A-1b that can be seen in its bytes,
// and what its text reads back as.

#include "document/FieldCatalogue.h"
#include "document/PassportFields.h"
#include "platform/ShortString.h"
#include "printing/PageComposer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

namespace km5::test {

// The objects of a PDF file as qpdf's JSON gives them, streams decoded.
class QpdfObjects {
public:
    static bool available() {
        return !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty();
    }

    // Runs qpdf to its end and keeps the parsed objects. Any failure leaves m_objects empty, which
    // isValid() reports, so ask it before trusting an empty answer from the other methods.
    explicit QpdfObjects(const QString &file) {
        QProcess p;
        // Stream data comes inside the JSON as base64, with general filters such as Flate undone,
        // so data() can hand out plain bytes.
        p.start(QStringLiteral("qpdf"),
                {QStringLiteral("--json=2"), QStringLiteral("--json-stream-data=inline"),
                 QStringLiteral("--decode-level=generalized"), file, QStringLiteral("-")});
        // A qpdf that cannot be started also ends here, as does one that takes longer than 60
        // seconds. qpdf exits with 3 when it has only warnings, and that too counts as failure.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return;
        const QJsonArray parts =
            QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("qpdf").toArray();
        // The first part describes the dump and the second holds the objects. With output of
        // another shape at(1) is undefined and becomes an empty object.
        m_objects = parts.at(1).toObject();
    }
    bool isValid() const { return !m_objects.isEmpty(); }

    QJsonObject trailer() const {
        return m_objects.value("trailer").toObject().value("value").toObject();
    }
    // Keys look like "obj:12 0 R". Without the prefix they have the form in which dictionary
    // values name other objects, so either can be passed to dict(), value() or data(). The
    // trailer's key has no such prefix and is left out.
    QStringList references() const {
        QStringList refs;
        for (auto it = m_objects.begin(); it != m_objects.end(); ++it)
            if (it.key().startsWith(QLatin1String("obj:")))
                refs << it.key().mid(4);
        return refs;
    }
    // A dictionary: the object's own or its stream's.
    QJsonObject dict(const QString &ref) const {
        // An unknown or empty reference gives an empty dictionary, not an error. A chain of
        // lookups can thus run to its end, and the comparison after it fails.
        const QJsonObject o = m_objects.value(QStringLiteral("obj:") + ref).toObject();
        return o.contains("stream") ? o.value("stream").toObject().value("dict").toObject()
                                    : o.value("value").toObject();
    }
    QJsonValue value(const QString &ref) const {
        return m_objects.value(QStringLiteral("obj:") + ref).toObject().value("value");
    }
    bool isStream(const QString &ref) const {
        return m_objects.value(QStringLiteral("obj:") + ref).toObject().contains("stream");
    }
    // Empty for an object that is not a stream; isStream() tells that apart from a stream without
    // data.
    QByteArray data(const QString &ref) const {
        return QByteArray::fromBase64(m_objects.value(QStringLiteral("obj:") + ref)
                                          .toObject()
                                          .value("stream")
                                          .toObject()
                                          .value("data")
                                          .toString()
                                          .toLatin1());
    }

    // A text string ("u:...") as text.
    static QString text(const QJsonValue &v) {
        // qpdf marks text strings with "u:" and binary ones with "b:", while names start with a
        // slash. Anything but a text string, a missing value included, gives a null string.
        const QString s = v.toString();
        return s.startsWith(QLatin1String("u:")) ? s.mid(2) : QString();
    }

private:
    QJsonObject m_objects;
};

// Every glyph code of a ToUnicode CMap with the text it reads as.
inline QMap<uint, QString> readToUnicode(const QByteArray &cmap) {
    QMap<uint, QString> map;
    const auto utf16 = [](const QString &hex) {
        const QByteArray b = QByteArray::fromHex(hex.toLatin1());
        QString s;
        // Two bytes make one UTF-16 unit, high byte first: "00410416" reads as "AЖ". A surrogate
        // pair stays two units, as QString holds it.
        for (qsizetype i = 0; i + 1 < b.size(); i += 2)
            s += QChar(ushort(uchar(b[i]) << 8 | uchar(b[i + 1])));
        return s;
    };
    const QString text = QString::fromLatin1(cmap);
    // A CMap may have several blocks. The lazy match ends each at its own endbfchar, and the dot
    // must match line breaks because a block spans lines.
    static const QRegularExpression chars(QStringLiteral("beginbfchar(.*?)endbfchar"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression pair(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    for (auto m = chars.globalMatch(text); m.hasNext();)
        for (auto p = pair.globalMatch(m.next().captured(1)); p.hasNext();) {
            const QRegularExpressionMatch e = p.next();
            map[e.captured(1).toUInt(nullptr, 16)] = utf16(e.captured(2));
        }
    static const QRegularExpression ranges(QStringLiteral("beginbfrange(.*?)endbfrange"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // The third part is either one string for the whole range or a bracketed list with a string
    // for each code.
    static const QRegularExpression range(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(<[0-9A-Fa-f]+>|\\[[^\\]]*\\])"));
    for (auto m = ranges.globalMatch(text); m.hasNext();)
        for (auto r = range.globalMatch(m.next().captured(1)); r.hasNext();) {
            const QRegularExpressionMatch e = r.next();
            const uint lo = e.captured(1).toUInt(nullptr, 16),
                       hi = e.captured(2).toUInt(nullptr, 16);
            const QString dst = e.captured(3);
            if (dst.startsWith(QLatin1Char('['))) {
                static const QRegularExpression code(QStringLiteral("<([0-9A-Fa-f]+)>"));
                // In a list each code has its own text: <0003> <0004> [<0041> <0058>] maps 3 to
                // "A" and 4 to "X". The shorter of list and range ends the loop.
                uint c = lo;
                for (auto d = code.globalMatch(dst); d.hasNext() && c <= hi; ++c)
                    map[c] = utf16(d.next().captured(1));
            } else {
                // With a single string the last UTF-16 unit rises with the code and the units
                // before it stay: <0003> <0005> <0041> maps 3, 4 and 5 to "A", "B" and "C".
                const QString first = utf16(dst.mid(1, dst.size() - 2));
                for (uint c = lo; c <= hi; ++c)
                    map[c] = first.left(first.size() - 1) +
                             QChar(ushort(first.back().unicode() + (c - lo)));
            }
        }
    return map;
}

// The texts the page draws as text, in the order it draws them.
inline QString drawnTexts(const PassportFields &fields) {
    QString all;
    for (const PanelSpec &p : printedPanels())
        for (const ElementSpec *e : panelChildren(p.id))
            if (e->kind == ElementKind::Label || e->kind == ElementKind::Edit ||
                e->kind == ElementKind::MaskEdit)
                all += PageComposer::printedText(fields.elementText(*e));
    return all;
}

// An empty author, subject or keywords means that the file must not have that property at all,
// neither in the document information nor in the XMP metadata.
struct ExpectedInfo {
    QString title, author, subject, keywords, creator;
};

// Checks the file against the rules of PDF/A-1b that its bytes show, the
// document information against `info`, and that the text read back through
// the fonts' ToUnicode maps is `text`, character for character (unless
// `text` is null).
// What Apache PDFBox's Preflight, a validator of PDF/A-1b of its own, finds
// wrong with the file: empty when it finds it valid. Its jars are Debian's
// (default-jre-headless, libpdfbox2-java, with libactivation-java and
// libjaxb-api-java, which Java 17 no longer brings).
inline QString preflightFaults(const QString &file) {
    QStringList jars;
    for (const char *jar : {"preflight", "pdfbox2", "fontbox2", "xmpbox", "commons-logging",
                            "javax.activation", "jaxb-api"}) {
        const QString path = QStringLiteral("/usr/share/java/%1.jar").arg(QLatin1String(jar));
        if (!QFile::exists(path))
            return path + QStringLiteral(" is not installed");
        jars << path;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty())
        return QStringLiteral("java is not installed");
    QProcess preflight;
    preflight.setProcessChannelMode(QProcess::MergedChannels);
    preflight.start(QStringLiteral("java"),
                    {QStringLiteral("-cp"), jars.join(QLatin1Char(':')),
                     QStringLiteral("org.apache.pdfbox.preflight.Validator_A1b"), file});
    if (!preflight.waitForFinished(120000))
        return QStringLiteral("Preflight did not finish");
    const QString out = QString::fromUtf8(preflight.readAll());
    return preflight.exitStatus() == QProcess::NormalExit && preflight.exitCode() == 0 &&
                   out.contains(QLatin1String("is a valid PDF/A-1b file"))
               ? QString()
               : out;
}

inline void checkArchivalPdf(const QString &file, const ExpectedInfo &info, const QString &text) {
    QVERIFY2(QpdfObjects::available(), "qpdf is not installed");
    {
        const QString faults = preflightFaults(file);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }
    {
        // The file's structure, streams and cross-reference table are sound.
        QProcess check;
        check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
        QVERIFY(check.waitForFinished(60000));
        const QString out =
            QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
        QVERIFY2(check.exitCode() == 0 &&
                     out.contains(QLatin1String("No syntax or stream encoding errors")) &&
                     !out.contains(QLatin1String("WARNING")),
                 qPrintable(out));
    }
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // A PDF 1.4 header, and a comment of bytes above 127 on the second line.
    QVERIFY(bytes.startsWith("%PDF-1.4\n%") || bytes.startsWith("%PDF-1.4\r\n%"));
    const QByteArray second = bytes.mid(bytes.indexOf('%', 1) + 1, 4);
    for (const char c : second)
        QVERIFY(uchar(c) > 127);

    const QpdfObjects pdf(file);
    QVERIFY(pdf.isValid());
    const QJsonObject trailer = pdf.trailer();
    // No encryption; a file identifier of two 16-byte strings.
    QVERIFY(!trailer.contains("/Encrypt"));
    const QJsonArray id = trailer.value("/ID").toArray();
    QCOMPARE(id.size(), 2);
    for (const QJsonValue &part : id)
        QVERIFY2(QRegularExpression(QStringLiteral("^b:[0-9a-f]{32}$"))
                     .match(part.toString())
                     .hasMatch(),
                 qPrintable(part.toString()));

    // The document information.
    const QJsonObject infoDict = pdf.dict(trailer.value("/Info").toString());
    for (const char *key : {"/Author", "/Subject", "/Keywords"})
        if (infoDict.contains(QLatin1String(key)))
            QVERIFY2(!QpdfObjects::text(infoDict.value(QLatin1String(key))).isEmpty(), key);
    QCOMPARE(QpdfObjects::text(infoDict.value("/Title")), info.title);
    QCOMPARE(QpdfObjects::text(infoDict.value("/Author")), info.author);
    QCOMPARE(QpdfObjects::text(infoDict.value("/Subject")), info.subject);
    QCOMPARE(QpdfObjects::text(infoDict.value("/Keywords")), info.keywords);
    QCOMPARE(QpdfObjects::text(infoDict.value("/Creator")), info.creator);
    const QString created = QpdfObjects::text(infoDict.value("/CreationDate"));
    QVERIFY2(QRegularExpression(QStringLiteral("^D:\\d{14}Z$")).match(created).hasMatch(),
             qPrintable(created));

    // The XMP metadata: not compressed, PDF/A-1b, the same properties.
    const QJsonObject catalog = pdf.dict(trailer.value("/Root").toString());
    const QString metadataRef = catalog.value("/Metadata").toString();
    QVERIFY(pdf.isStream(metadataRef));
    QVERIFY(!pdf.dict(metadataRef).contains("/Filter"));
    QCOMPARE(pdf.dict(metadataRef).value("/Subtype").toString(), QStringLiteral("/XML"));
    const QString xmp = QString::fromUtf8(pdf.data(metadataRef));
    // Well-formed XML, or no reader finds any property in it.
    QXmlStreamReader xml(xmp);
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // An empty value is no property at all, in either place.
    const auto hasXmp = [&](const QString &property, const QString &value) {
        if (value.isEmpty())
            return !xmp.contains(QStringLiteral("<%1>").arg(property));
        const QString escaped = value.toHtmlEscaped();
        return xmp.contains(
            QRegularExpression(QStringLiteral("<%1>(<rdf:(Alt|Seq)><rdf:li[^>]*>)?%2<")
                                   .arg(property, QRegularExpression::escape(escaped))));
    };
    QVERIFY2(hasXmp(QStringLiteral("pdfaid:part"), QStringLiteral("1")), qPrintable(xmp));
    QVERIFY(hasXmp(QStringLiteral("pdfaid:conformance"), QStringLiteral("B")));
    QVERIFY(hasXmp(QStringLiteral("dc:title"), info.title));
    QVERIFY(hasXmp(QStringLiteral("dc:creator"), info.author));
    QVERIFY(hasXmp(QStringLiteral("dc:description"), info.subject));
    QVERIFY(hasXmp(QStringLiteral("pdf:Keywords"), info.keywords));
    QVERIFY(hasXmp(QStringLiteral("xmp:CreatorTool"), info.creator));
    QVERIFY(hasXmp(QStringLiteral("pdf:Producer"), QpdfObjects::text(infoDict.value("/Producer"))));
    const QString xmpCreated = created.mid(2, 4) + '-' + created.mid(6, 2) + '-' +
                               created.mid(8, 2) + 'T' + created.mid(10, 2) + ':' +
                               created.mid(12, 2) + ':' + created.mid(14, 2) + 'Z';
    QVERIFY2(hasXmp(QStringLiteral("xmp:CreateDate"), xmpCreated), qPrintable(xmpCreated));
    // The packet header without the attributes PDF/A-1 forbids.
    QVERIFY(xmp.startsWith(
        QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>")));

    // The output intent: an sRGB ICC profile for PDF/A-1.
    const QJsonArray intents = catalog.value("/OutputIntents").toArray();
    QCOMPARE(intents.size(), 1);
    const QJsonObject intent = pdf.dict(intents.at(0).toString());
    QCOMPARE(intent.value("/S").toString(), QStringLiteral("/GTS_PDFA1"));
    const QString profile = intent.value("/DestOutputProfile").toString();
    QVERIFY(pdf.isStream(profile));
    QCOMPARE(pdf.dict(profile).value("/N").toInt(), 3);
    QCOMPARE(pdf.data(profile).mid(36, 4), QByteArray("acsp")); // an ICC profile's signature

    // Fonts, transparency, images, actions.
    QMap<QString, QMap<uint, QString>> maps; // font object -> its glyphs' texts
    QMap<QString, QByteArray> cidSets;       // font object -> the glyphs its subset holds
    QSet<QString> tags;
    for (const QString &ref : pdf.references()) {
        const QJsonObject d = pdf.dict(ref);
        QVERIFY2(d.value("/Subtype").toString() != QLatin1String("/Image"),
                 "the page holds an image");
        QVERIFY(!d.contains("/Group"));
        QVERIFY(d.value("/SMask").toString(QStringLiteral("/None")) == QLatin1String("/None"));
        for (const char *alpha : {"/CA", "/ca"})
            QVERIFY(!d.contains(QLatin1String(alpha)) ||
                    d.value(QLatin1String(alpha)).toDouble() == 1.0);
        const QString blend = d.value("/BM").toString(QStringLiteral("/Normal"));
        QVERIFY(blend == QLatin1String("/Normal") || blend == QLatin1String("/Compatible"));
        for (const char *key : {"/JS", "/JavaScript", "/EmbeddedFiles", "/AA", "/OCProperties"})
            QVERIFY2(!d.contains(QLatin1String(key)), key);
        if (d.value("/Type").toString() != QLatin1String("/Font") ||
            d.value("/Subtype").toString() != QLatin1String("/Type0"))
            continue;
        // An embedded TrueType subset: six-letter tag on every name, a CIDSet,
        // a ToUnicode map.
        const QString base = d.value("/BaseFont").toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^/[A-Z]{6}\\+.+")).match(base).hasMatch(),
                 qPrintable(base));
        QVERIFY2(!tags.contains(base.mid(1, 6)), qPrintable(base));
        tags.insert(base.mid(1, 6));
        const QJsonObject cidFont =
            pdf.dict(d.value("/DescendantFonts").toArray().at(0).toString());
        QCOMPARE(cidFont.value("/Subtype").toString(), QStringLiteral("/CIDFontType2"));
        QCOMPARE(cidFont.value("/BaseFont").toString(), base);
        const QJsonObject descriptor = pdf.dict(cidFont.value("/FontDescriptor").toString());
        QCOMPARE(descriptor.value("/FontName").toString(), base);
        QVERIFY(pdf.isStream(descriptor.value("/FontFile2").toString()));
        QVERIFY(pdf.isStream(descriptor.value("/CIDSet").toString()));
        cidSets[ref] = pdf.data(descriptor.value("/CIDSet").toString());
        const QString toUnicode = d.value("/ToUnicode").toString();
        QVERIFY(pdf.isStream(toUnicode));
        maps[ref] = readToUnicode(pdf.data(toUnicode));
        for (auto it = maps[ref].cbegin(); it != maps[ref].cend(); ++it)
            for (const QChar c : it.value())
                QVERIFY2(c.unicode() >= 0x20,
                         qPrintable(QStringLiteral("glyph %1 reads as U+%2")
                                        .arg(it.key())
                                        .arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    }
    QVERIFY(!maps.isEmpty());
    if (text.isNull())
        return;

    // The page's text read as a viewer copies it: every shown glyph through
    // its font's map, in the order the content stream shows them.
    const QJsonObject page = pdf.dict(pdf.value(catalog.value("/Pages").toString())
                                          .toObject()
                                          .value("/Kids")
                                          .toArray()
                                          .at(0)
                                          .toString());
    QMap<QString, QString> fontByName;
    const QJsonObject fonts =
        pdf.dict(page.value("/Resources").toString()).value("/Font").toObject();
    for (auto it = fonts.begin(); it != fonts.end(); ++it)
        fontByName[it.key()] = it.value().toString();
    const QJsonValue contents = page.value("/Contents");
    QByteArray content;
    if (contents.isArray())
        for (const QJsonValue &c : contents.toArray())
            content += pdf.data(c.toString()) + '\n';
    else
        content = pdf.data(contents.toString());
    QString readBack;
    QString font;
    static const QRegularExpression ops(
        QStringLiteral("(/\\w+)\\s+[-\\d.]+\\s+Tf|<([0-9A-Fa-f]*)>\\s*Tj"));
    for (auto m = ops.globalMatch(QString::fromLatin1(content)); m.hasNext();) {
        const QRegularExpressionMatch op = m.next();
        if (!op.captured(1).isEmpty()) {
            font = fontByName.value(op.captured(1));
            continue;
        }
        QVERIFY2(maps.contains(font), qPrintable(font));
        const QString hex = op.captured(2);
        for (qsizetype i = 0; i + 4 <= hex.size(); i += 4) {
            const uint glyph = hex.mid(i, 4).toUInt(nullptr, 16);
            QVERIFY2(maps[font].contains(glyph), qPrintable(QString::number(glyph)));
            // The subset's CIDSet holds every glyph shown (bit 7 of byte 0 is CID 0).
            QVERIFY2(glyph / 8 < uint(cidSets[font].size()) &&
                         (uchar(cidSets[font][glyph / 8]) & (0x80 >> (glyph % 8))),
                     qPrintable(QStringLiteral("glyph %1 not in the CIDSet").arg(glyph)));
            readBack += maps[font][glyph];
        }
    }
    QCOMPARE(readBack, text);
}

} // namespace km5::test
