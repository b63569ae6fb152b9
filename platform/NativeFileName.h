#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace km5 {

// File names as the file system holds them: bytes. Nearly every name is
// UTF-8 and is shown as such. A name that is not valid UTF-8 comes from an
// archive of the old system, whose names are Windows-1251: it is shown
// decoded as Windows-1251, and the bytes of its path are remembered, so that
// the decoded path, wherever it is handed on (the caption, LoadFromFile, a
// deletion), still leads to that very file.

// The name of a folder entry as the program shows it.
QString decodeFileName(QByteArrayView nativeName);
// Whether decodeFileName(nativeName) is the UTF-8 reading of it.
bool isUtf8FileName(QByteArrayView nativeName);

// Remembers that path (as the program shows it) stands for the file whose
// path is nativePath. Safe to call from any thread.
void rememberNativePath(const QString &path, const QByteArray &nativePath);
// The bytes to hand to the file system for path: the remembered ones, or
// else its UTF-8 encoding. Safe to call from any thread.
QByteArray nativePath(const QString &path);

} // namespace km5
