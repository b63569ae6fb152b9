#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace km5 {

// The register of passports as a CSV file that a Russian spreadsheet opens as
// it stands: UTF-8 with a byte-order mark, ";" between fields, CR LF after
// every record, and a field quoted (its quotes doubled) when it holds a ";",
// a quote, a line break or blanks at either end. A value a spreadsheet would
// run as a formula gets an apostrophe before it.

// The first record: "Имя файла" and the Russian names of the 21 data fields
// in the order of the passport file.
QStringList registerCaptions();
// One passport's record: its file name and the 21 fields as its file holds
// them; a key the file lacks, or a file that cannot be read, gives empty
// fields. *read, where given, tells whether the file was read.
QStringList registerRecord(const QString &path, const QString &fileName, bool *read = nullptr);

// One field as it stands between the separators.
QString csvField(const QString &value);
// The whole file: the byte-order mark, then each record on a line.
QByteArray csvBytes(const std::vector<QStringList> &records);

// Writes the file whole, or nothing: an earlier file of that name stays as it
// was. Raises "Unable to write to <path>" on any failure.
void writeCsvFile(const QString &path, const QByteArray &bytes);

} // namespace km5
