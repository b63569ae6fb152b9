#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace km5 {

// CSV as a Russian spreadsheet opens it as it stands: UTF-8 with a byte-order
// mark, ";" between fields, CR LF after every record, and a field quoted (its
// quotes doubled) when it holds a ";", a quote, a line break or blanks at
// either end. A value a spreadsheet would run as a formula gets an apostrophe
// before it. The register of passports and the journal of passport numbers
// are both written in this form.

// One field as it stands between the separators.
QString csvField(const QString &value);
// One record: its fields joined by ";", then CR LF, in UTF-8 (no mark).
QByteArray csvRecord(const QStringList &record);
// The whole file: the byte-order mark, then each record on a line.
QByteArray csvBytes(const std::vector<QStringList> &records);

// The records of such a file, read back: the byte-order mark is skipped,
// quoted fields are unquoted (a quoted field may hold line breaks), and the
// apostrophe put before a formula-like value is taken off again. *complete
// tells, per record, whether it ended in a line break; only the last one can
// lack it (a write that was cut short).
std::vector<QStringList> parseCsv(const QByteArray &bytes, std::vector<bool> *complete = nullptr);
// One record's fields, the record given without its line end.
QStringList parseCsvRecord(QByteArrayView record);

} // namespace km5
