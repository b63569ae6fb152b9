#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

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
// What a reading of a folder found: forgets every path remembered for an
// entry of `folder` (as the program shows it) and remembers the given ones,
// so that a name renamed or removed since the last reading no longer leads
// to bytes that are gone. Safe to call from any thread.
void rememberFolderEntries(const QString &folder,
                           const QList<std::pair<QString, QByteArray>> &entries);

// Reads the folder of `path` (as the program shows it) afresh, as
// rememberFolderEntries does, so that a name chosen in a file dialog, which
// lists and returns only UTF-8 names, still leads to a file of that folder
// whose name is not UTF-8 and reads as the name chosen.
void rememberFolderOf(const QString &path);
// A name different from every name `isTaken` accepts: `name` itself, or, for
// a name whose text a UTF-8 twin already has, the same text with a word
// joiner (U+2060, drawn as nothing) before its extension; one more for each
// further clash.
QString distinctFileName(const QString &name, const std::function<bool(const QString &)> &isTaken);

// A path given as bytes (a command-line argument), made absolute against the
// current folder and cleaned of ".", ".." and doubled "/", as the program
// shows it: each part decoded as decodeFileName does, and remembered where
// that is not its UTF-8 reading, so that nativePath leads back to the bytes.
QString pathFromNative(const QByteArray &nativePath);
// The bytes to hand to the file system for path: the remembered ones, or
// else its UTF-8 encoding. Safe to call from any thread.
QByteArray nativePath(const QString &path);

} // namespace km5
