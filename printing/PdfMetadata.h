#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace km5 {

// What a PDF file says about itself, in its document information and in its
// XMP metadata alike.
struct PdfDocumentInfo {
    QString title;
    QString author;   // the laboratory
    QString subject;  // the owner of the block
    QString keywords; // the block's number
    QString creator;  // "km5 <version>"
    QDateTime created;
};

// The document information dictionary: title, author, subject, keywords,
// creator, producer (Qt and its version) and the dates.
QByteArray pdfInfoDictionary(const PdfDocumentInfo &info);
// The XMP packet: the same properties as the document information, and the
// PDF/A part and conformance. Not compressed, as PDF/A wants it.
QByteArray xmpPacket(const PdfDocumentInfo &info);

} // namespace km5
