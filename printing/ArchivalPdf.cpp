#include "printing/ArchivalPdf.h"

#include "printing/PdfObjects.h"
#include "printing/ToUnicodeRepair.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <utility>
#include <vector>

namespace km5 {

std::optional<QByteArray> finishArchivalPdf(const QByteArray &pdf, const PdfDocumentInfo &info) {
    std::optional<PdfObjects> file = PdfObjects::read(pdf);
    if (!file)
        return std::nullopt;
    const int root = pdfReferenceIn(file->trailer, "Root");
    const int infoObject = pdfReferenceIn(file->trailer, "Info");
    PdfObjects &rw = *file;
    if (!rw.object(root) || !rw.object(infoObject))
        return std::nullopt;

    // The fonts: their ToUnicode maps, and the subset tag on the base names.
    std::vector<int> maps;
    std::vector<std::pair<int, QString>> renames;
    static const QRegularExpression fontType(QStringLiteral("/Type\\s*/Font\\b"));
    for (const int n : file->order) {
        const QByteArray dict = pdfDictionaryOf(*rw.object(n));
        if (!QString::fromLatin1(dict).contains(fontType))
            continue;
        if (const int map = pdfReferenceIn(dict, "ToUnicode"); map >= 0)
            maps.push_back(map);
        const QString base = pdfNameIn(dict, "BaseFont");
        int cidFont = -1;
        if (pdfNameIn(dict, "Subtype") == QLatin1String("Type0")) {
            static const QRegularExpression descendant(
                QStringLiteral("/DescendantFonts\\s*\\[\\s*(\\d+)\\s+0\\s+R"));
            const QRegularExpressionMatch m = descendant.match(QString::fromLatin1(dict));
            cidFont = m.hasMatch() ? m.captured(1).toInt() : -1;
        }
        const QByteArray *withDescriptor = cidFont >= 0 ? rw.object(cidFont) : rw.object(n);
        if (!withDescriptor)
            continue;
        const QByteArray *descriptor =
            rw.object(pdfReferenceIn(pdfDictionaryOf(*withDescriptor), "FontDescriptor"));
        if (!descriptor)
            continue;
        const QString tagged = pdfNameIn(pdfDictionaryOf(*descriptor), "FontName");
        static const QRegularExpression tag(QStringLiteral("^[A-Z]{6}\\+"));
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
        if (!cmap)
            return std::nullopt;
        const std::optional<QByteArray> repaired = repairedToUnicode(*cmap);
        if (!repaired)
            return std::nullopt;
        // Flate, as Qt's other streams: qCompress gives a zlib stream after
        // a 4-byte length.
        rw.replaceStream(n, "/Filter /FlateDecode\n", qCompress(*repaired).mid(4));
    }

    rw.replace(infoObject, pdfInfoDictionary(info));
    const int metadata = pdfReferenceIn(pdfDictionaryOf(*rw.object(root)), "Metadata");
    if (!rw.object(metadata))
        return std::nullopt;
    rw.replaceStream(metadata, "/Type /Metadata\n/Subtype /XML\n", xmpPacket(info));
    return file->write();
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
