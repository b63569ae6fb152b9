#include "printing/PdfMetadata.h"

#include "printing/PdfObjects.h"

#include <QtGlobal>

namespace km5 {

namespace {

// A text string of the document information: UTF-16BE with its byte order mark.
QByteArray pdfText(const QString &s) {
    QByteArray bytes("\xfe\xff", 2);
    for (const QChar c : s) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xff);
    }
    return pdfHexString(bytes);
}

QByteArray xmlText(const QString &s) {
    return s.toHtmlEscaped().toUtf8();
}

QByteArray pdfDate(const QDateTime &t) {
    return "(D:" + t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)";
}

QByteArray xmpDate(const QDateTime &t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + 'Z';
}

QString producer() {
    return QStringLiteral("Qt ") + QLatin1String(qVersion());
}

} // namespace

QByteArray pdfInfoDictionary(const PdfDocumentInfo &info) {
    QByteArray d = "<<\n/Title " + pdfText(info.title) + '\n';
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

QByteArray xmpPacket(const PdfDocumentInfo &info) {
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

} // namespace km5
