#include "platform/IniDocument.h"

#include "platform/FileNames.h"
#include "platform/Int16.h"
#include "platform/PlatformError.h"
#include "platform/ShortString.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace km5 {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Blanks and tabs only: other control characters belong to the value.
QStringView trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The name of a section header line, or a null view for any other line.
// A header whose closing bracket is missing still names a section, as the
// old profile functions read it.
QStringView sectionName(QStringView line) {
    const QStringView t = trimBlanks(line);
    if (t.isEmpty() || t.front() != u'[')
        return {};
    QStringView name = t.mid(1);
    const qsizetype close = name.indexOf(u']');
    if (close >= 0)
        name = name.left(close);
    name = trimBlanks(name);
    return name.isNull() ? QStringView(u"") : name;
}

struct KeyLine {
    QStringView key;
    QStringView value;
};

// A key line is any line that is not a section header and holds an "=".
bool splitKeyLine(QStringView line, KeyLine *out) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    out->key = trimBlanks(line.left(eq));
    out->value = trimBlanks(line.mid(eq + 1));
    return true;
}

// A written value is one line of the file: a line break in it would start a
// key or a section of its own on the next reading, and a NUL would make the
// whole file unreadable. Every control character is written as a blank.
QString oneLine(const QString &value) {
    QString line = value;
    for (QChar &c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    return line;
}

// Passport and settings files take about two kilobytes; anything far larger
// is not one of ours and is neither read nor rewritten.
constexpr qint64 MaxIniFileBytes = 1024 * 1024;

enum class ReadResult { Missing, Read, Unusable };

ReadResult readIniBytes(const QString &name, QByteArray *bytes) {
    // One open, one fstat, one read of the file's own size: the search table
    // reads thousands of these files in a row. O_NONBLOCK keeps a pipe under
    // a passport's name from blocking the open; fstat then turns it away.
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A link whose target is gone is not a missing file: writing through
        // it would create a file somewhere else.
        if (errno == ENOENT && !QFileInfo(name).isSymLink())
            return ReadResult::Missing;
        return ReadResult::Unusable;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Only a regular file is read: a device or a pipe would never end.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaxIniFileBytes)
        return ReadResult::Unusable;
    // One byte more than the size shows a file that grew while being read.
    bytes->resize(qsizetype(info.st_size) + 1);
    qsizetype got = 0;
    while (got < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + got, size_t(bytes->size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadResult::Unusable;
        if (n == 0)
            break;
        got += n;
        if (got > MaxIniFileBytes)
            return ReadResult::Unusable;
    }
    bytes->resize(got);
    // A NUL byte never occurs in a Windows-1251 text: a binary or UTF-16 file
    // is not an INI file, and nothing of it is taken or rewritten.
    if (bytes->contains('\0'))
        return ReadResult::Unusable;
    return ReadResult::Read;
}

} // namespace

struct IniDocument::Position {
    qsizetype sectionLine = -1; // header line of the first section of that name
    qsizetype keyLine = -1;     // first key line of that name in it
    qsizetype insertAt = -1;    // where a new key of the section goes
};

IniDocument IniDocument::fromBytes(QByteArrayView bytes) {
    IniDocument document;
    const QString text = fromCp1251(bytes);
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        document.m_lines.append(text.mid(start, end - start));
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    return document;
}

QByteArray IniDocument::toBytes() const {
    QByteArray bytes;
    for (const QString &line : m_lines) {
        bytes += toCp1251(line);
        bytes += "\r\n";
    }
    return bytes;
}

IniDocument::Position IniDocument::find(QStringView section, QStringView key) const {
    Position at;
    const QStringView wantedSection = trimBlanks(section);
    const QStringView wantedKey = trimBlanks(key);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QStringView name = sectionName(m_lines[i]);
        if (at.sectionLine >= 0) {
            if (!name.isNull())
                break; // the section ends at the next header
            KeyLine kv;
            if (!trimBlanks(m_lines[i]).isEmpty())
                at.insertAt = i + 1;
            if (at.keyLine < 0 && splitKeyLine(m_lines[i], &kv) && sameName(kv.key, wantedKey))
                at.keyLine = i;
        } else if (!name.isNull() && sameName(name, wantedSection)) {
            at.sectionLine = i;
            at.insertAt = i + 1;
        }
    }
    return at;
}

bool IniDocument::hasSection(const QString &section) const {
    return find(section, QString()).sectionLine >= 0;
}

bool IniDocument::hasKey(const QString &section, const QString &key) const {
    return find(section, key).keyLine >= 0;
}

QString IniDocument::readString(const QString &section, const QString &key,
                                const QString &defaultValue) const {
    const Position at = find(section, key);
    if (at.keyLine < 0)
        return defaultValue;
    KeyLine kv;
    splitKeyLine(m_lines[at.keyLine], &kv);
    return shortString(kv.value);
}

void IniDocument::writeString(const QString &section, const QString &key, const QString &value) {
    const QString line = trimBlanks(key).toString() + u'=' + oneLine(value);
    const Position at = find(section, key);
    if (at.keyLine >= 0)
        m_lines[at.keyLine] = line;
    else if (at.sectionLine >= 0)
        m_lines.insert(at.insertAt, line);
    else {
        m_lines.append(u'[' + trimBlanks(section).toString() + u']');
        m_lines.append(line);
    }
}

void IniDocument::eraseSection(const QString &section) {
    const QStringView wanted = trimBlanks(section);
    QStringList kept;
    kept.reserve(m_lines.size());
    bool inErased = false;
    for (const QString &line : std::as_const(m_lines)) {
        const QStringView name = sectionName(line);
        if (!name.isNull())
            inErased = sameName(name, wanted);
        if (!inErased)
            kept.append(line);
    }
    m_lines = std::move(kept);
}

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

IniDocument IniFile::load() const {
    QByteArray bytes;
    if (readIniBytes(m_fileName, &bytes) != ReadResult::Read)
        return IniDocument();
    return IniDocument::fromBytes(bytes);
}

bool IniFile::isReadable() const {
    QByteArray bytes;
    return readIniBytes(m_fileName, &bytes) == ReadResult::Read;
}

IniDocument IniFile::loadForUpdate() const {
    QByteArray bytes;
    switch (readIniBytes(m_fileName, &bytes)) {
    case ReadResult::Missing:
        return IniDocument();
    case ReadResult::Read:
        return IniDocument::fromBytes(bytes);
    case ReadResult::Unusable:
        break;
    }
    throw PlatformError::unableToWrite(m_fileName);
}

void IniFile::save(const IniDocument &document) const {
    // A symbolic link keeps pointing where it did: the file it names is the
    // one replaced.
    const QFileInfo info(m_fileName);
    const QString target = info.isSymLink() ? info.symLinkTarget() : m_fileName;
    // A file the user made read-only stays as it is, even where the folder
    // would let it be replaced, and even for root, whom the file system lets
    // write anything.
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !mayChange(targetInfo))
        throw PlatformError::unableToWrite(m_fileName);
    // Unbuffered, so a short write (a full disk) shows in write()'s result:
    // a buffered QSaveFile loses that error and commits the cut file.
    QSaveFile file(target);
    const QByteArray bytes = document.toBytes();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        throw PlatformError::unableToWrite(m_fileName);
    }
    if (!file.commit())
        throw PlatformError::unableToWrite(m_fileName);
}

QString IniFile::ReadString(const QString &section, const QString &key,
                            const QString &defaultValue) const {
    return load().readString(section, key, defaultValue);
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    IniDocument document = loadForUpdate();
    document.writeString(section, key, value);
    save(document);
}

int IniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const {
    const IniDocument document = load();
    if (!document.hasKey(section, key))
        return defaultValue;
    long long value = 0;
    if (!parseIniInteger(document.readString(section, key, QString()), &value))
        return defaultValue;
    return checkedInt16(value);
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::EraseSection(const QString &section) {
    IniDocument document = loadForUpdate();
    if (!document.hasSection(section))
        return; // nothing to erase: the file is not touched (nor created)
    document.eraseSection(section);
    save(document);
}

bool parseIniInteger(const QString &text, long long *value) {
    QStringView t = text;
    QString withMark;
    if (t.startsWith(u"0x", Qt::CaseInsensitive)) {
        withMark = u'$' + t.mid(2).toString();
        t = withMark;
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    const bool hex = i < t.size() && t[i] == u'$';
    if (hex)
        ++i;
    if (i >= t.size())
        return false;
    // Anything beyond 32 bits is out of range for every caller; stop growing
    // there so the arithmetic cannot overflow.
    constexpr long long Ceiling = 1LL << 40;
    long long result = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        result = result * (hex ? 16 : 10) + digit;
        if (result > Ceiling)
            result = Ceiling;
    }
    *value = negative ? -result : result;
    return true;
}

} // namespace km5
