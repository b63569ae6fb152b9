#pragma once

#include <map>
#include <optional>
#include <QByteArray>
#include <QString>
#include <vector>

namespace km5 {

// A PDF file as Qt writes it: the bytes before the first object, every
// object's bytes by number, in the order they stand, and the trailer. Objects
// are replaced whole; written again, they keep their numbers and order and
// get a fresh cross-reference table.
class PdfObjects {
public:
    // Reads the cross-reference table the last "startxref" points at and cuts
    // the file into objects at the offsets it lists; nothing when the bytes
    // are not of that shape.
    static std::optional<PdfObjects> read(const QByteArray &pdf);
    QByteArray write() const;

    const QByteArray *object(int number) const;
    // The bytes of a stream object's data, undone from Flate where it is
    // compressed; nothing for another filter or a length that does not fit.
    std::optional<QByteArray> streamData(int number) const;
    void replace(int number, const QByteArray &body);
    // Writes a new stream in the place of stream object `number`, keeping its
    // length object where it had one. extra: dictionary entries besides the length.
    void replaceStream(int number, const QByteArray &extra, const QByteArray &data);
    void renameBaseFont(int number, const QString &name);

    QByteArray header;
    std::map<int, QByteArray> objects;
    std::vector<int> order;
    QByteArray trailer; // the trailer's dictionary, "<<" to ">>"
};

// An object's dictionary: what stands between "obj" and "stream" or "endobj".
QByteArray pdfDictionaryOf(const QByteArray &object);
// The object number of an indirect reference "/Key N 0 R"; -1 when none.
int pdfReferenceIn(const QByteArray &dict, const char *key);
// The name of an entry "/Key /Name"; empty when none.
QString pdfNameIn(const QByteArray &dict, const char *key);
// Bytes as a hexadecimal string, "<0041>".
QByteArray pdfHexString(const QByteArray &bytes);

} // namespace km5
