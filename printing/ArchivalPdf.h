#pragma once

#include "printing/PdfMetadata.h"

#include <functional>
#include <optional>
#include <QByteArray>
#include <QString>

namespace km5 {

// Makes Qt's PDF/A-1b output whole: every page is written by Qt's PDF engine
// with its PDF/A-1b setting (trailer ID, XMP with pdfaid, sRGB output
// intent, embedded font subsets with a CIDSet), and this rewrites what the
// engine gets wrong or cannot say:
// - the ToUnicode maps: the engine builds each map from glyph to character
//   by asking the font for every character from U+0000 upwards and keeping
//   the first that gives the glyph; it gives a tab the space's glyph, so every
//   blank reads back as U+0009. A glyph whose character is a control
//   character is a blank the page drew, and maps to U+0020;
// - the base font names carry the subset tag of the font descriptor's name;
// - the document information and the XMP hold the same title, author,
//   subject, keywords, creator, producer and dates.
// The objects keep their numbers and the trailer its ID; the cross-reference
// table is written afresh. Returns nothing when the bytes are not a PDF of
// the shape Qt writes (one cross-reference table, a trailer with an Info and
// a Root).
std::optional<QByteArray> finishArchivalPdf(const QByteArray &pdf, const PdfDocumentInfo &info);

// What finishes the bytes of a page: finishArchivalPdf, or in tests one that
// declines as it does for bytes of another shape.
using PdfFinisher =
    std::function<std::optional<QByteArray>(const QByteArray &pdf, const PdfDocumentInfo &info)>;

// The same for a file already written: replaced as a whole by the finished
// file, or left as it is when anything fails (false then: the file is Qt's
// own, not PDF/A).
bool finishArchivalPdfFile(const QString &path, const PdfDocumentInfo &info,
                           const PdfFinisher &finish = finishArchivalPdf);

} // namespace km5
