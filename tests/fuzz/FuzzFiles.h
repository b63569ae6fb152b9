#pragma once

// Helpers of the targets that work on real files: the bytes of a file, and
// the lines and names of an INI file seen independently of the INI reader, so
// that a target can say which lines a command may touch.

#include "platform/RollbackJournal.h"
#include "platform/ShortString.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace km5::fuzz {

// The file's bytes, or nothing when it does not exist or cannot be read.
inline std::optional<QByteArray> fileBytes(const QString &name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

inline void writeFileBytes(const QString &name, const QByteArray &bytes) {
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        std::abort();
    }
}

// The text a file's bytes stand for, as the INI reader takes them. What an
// interrupted write in place leaves at the end is padding, not lines: NUL
// bytes, and the record of the old bytes while the write runs (then the old
// bytes are the text); and, from older versions, which padded with line
// feeds, a run of bare line feeds after a last CR LF. A file that another
// tool ended with CR LF and then bare line feeds loses those empty lines when
// it is written back; empty lines at the end of an INI file carry nothing.
inline QByteArray withoutPadding(QByteArray bytes) {
    km5::RollbackJournal::committed(&bytes);
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\n')
        --end;
    if (end > 0 && end < bytes.size() - 1 && bytes[end - 1] == '\r')
        bytes.truncate(end + 1);
    return bytes;
}

// The text a file's bytes hold for the reader, which a write keeps: a file
// saved as UTF-8 with a byte order mark (that the reader took) holds its
// text in Windows-1251, as it is written back.
inline QByteArray textAsRead(const QByteArray &bytes) {
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return bytes;
    return km5::toCp1251(QString::fromUtf8(bytes.mid(3)));
}

// The lines of a file's bytes: ended by CR LF, a lone CR or a lone LF; a last
// line without a line end counts as a line.
inline std::vector<QByteArray> linesOf(const QByteArray &bytes) {
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        lines.push_back(bytes.mid(start, end - start));
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

inline QByteArray joinedLines(const std::vector<QByteArray> &lines) {
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

inline QByteArray trimmedBlanks(const QByteArray &text) {
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    return text.mid(b, e - b);
}

// The name a section header line opens ("[Name]", blanks allowed around and
// inside the brackets, the closing bracket optional), or nothing for any
// other line.
inline std::optional<QByteArray> sectionOf(const QByteArray &line) {
    const QByteArray t = trimmedBlanks(line);
    if (!t.startsWith('['))
        return std::nullopt;
    QByteArray name = t.mid(1);
    const qsizetype close = name.indexOf(']');
    if (close >= 0)
        name = name.left(close);
    return trimmedBlanks(name);
}

// The key of a key line (any other line holding "="), or nothing.
inline std::optional<QByteArray> keyOf(const QByteArray &line) {
    if (sectionOf(line))
        return std::nullopt;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return trimmedBlanks(line.left(eq));
}

// Names are ASCII here, so an ASCII comparison without regard to case is the
// reader's own.
inline bool sameName(const QByteArray &a, const char *b) {
    return a.compare(QByteArray(b), Qt::CaseInsensitive) == 0;
}

inline bool isPassportSection(const QByteArray &name) {
    return sameName(name, "Header") || sameName(name, "CommonData") || sameName(name, "Sign");
}

// The lines a passport write keeps: all but the Header, CommonData and Sign
// sections (their header lines and everything up to the next section).
inline std::vector<QByteArray> linesOutsidePassport(const QByteArray &bytes) {
    std::vector<QByteArray> kept;
    bool inPassport = false;
    for (const QByteArray &line : linesOf(bytes)) {
        if (const auto name = sectionOf(line))
            inPassport = isPassportSection(*name);
        if (!inPassport)
            kept.push_back(line);
    }
    return kept;
}

// The characters a written value cannot hold: a line break would make a line
// of its own, a NUL the file unreadable. Written as blanks; every other
// control character is written as it is.
inline bool isControl(QChar c) {
    return c == u'\r' || c == u'\n' || c == u'\0';
}

inline bool holdsControl(const QString &text) {
    for (const QChar c : text)
        if (isControl(c))
            return true;
    return false;
}

inline QString controlsBlanked(QString text) {
    for (QChar &c : text)
        if (isControl(c))
            c = u' ';
    return text;
}

inline QString trimmedBlanks(const QString &text) {
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t'))
        ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t'))
        --e;
    return text.mid(b, e - b);
}

} // namespace km5::fuzz
