#pragma once

#include "document/CsvText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace km5 {

// The register of passports as a CSV file in the form of CsvText.h.

// The first record: "Имя файла" and the Russian names of the 21 data fields
// in the order of the passport file.
QStringList registerCaptions();
// One passport's record: its file name and the 21 fields as its file holds
// them; a key the file lacks, or a file that cannot be read, gives empty
// fields. *read, where given, tells whether the file was read.
QStringList registerRecord(const QString &path, const QString &fileName, bool *read = nullptr);

// Writes the file whole, or nothing: an earlier file of that name stays as it
// was. Raises "Unable to write to <path>" on any failure.
void writeCsvFile(const QString &path, const QByteArray &bytes);

} // namespace km5
