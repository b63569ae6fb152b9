#include "platform/IniDocument.h"

#include "platform/Int16.h"
#include "platform/ShortString.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace km5 {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isBlankByte(char c) {
    return c == ' ' || c == '\t';
}

bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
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

// A written value is a short string on one line of the file: a line break
// in it would start a key or a section of its own on the next reading, and a
// NUL would make the whole file unreadable. Those three are written as
// blanks; every other character (a tab, the other control characters of old
// files) is written as it was read, so a file opened and saved again keeps
// its values byte for byte.
QString storedValue(const QString &value) {
    QString line = shortString(value);
    for (QChar &c : line)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            c = u' ';
    return line;
}

// The mark that editors of other systems put before UTF-8 text when they
// save it "with BOM": no Windows-1251 text begins so (it would read "п»ї").
constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF");

// The Windows-1251 text of a file saved as UTF-8 with that mark; nothing
// where the rest is no valid UTF-8 or holds a character the code page lacks
// (a passport cannot keep it, and rewriting the file would lose it), or where
// the text itself would begin with the mark's bytes again.
std::optional<QByteArray> markedUtf8AsCp1251(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes.sliced(Utf8Mark.size()));
    if (decoder.hasError())
        return std::nullopt;
    QByteArray converted = toCp1251(text);
    if (fromCp1251(converted) != text || converted.startsWith(Utf8Mark))
        return std::nullopt;
    return converted;
}

// What the reader takes: not too large, and no NUL byte, which never occurs
// in a Windows-1251 text (a binary or UTF-16 file is not an INI file); a
// text marked as UTF-8 only where the code page holds all of it.
bool readerTakesNulFree(QByteArrayView bytes) {
    return bytes.size() <= MaxIniFileBytes &&
           (!bytes.startsWith(Utf8Mark) || markedUtf8AsCp1251(bytes));
}

bool readerTakes(QByteArrayView bytes) {
    return !bytes.contains('\0') && readerTakesNulFree(bytes);
}

// Names match without regard to letter case as QString::compare with
// Qt::CaseInsensitive matches them: character by character, each folded.
// Every byte of the code page is one character, so a byte's folded
// character is looked up, and a name is hashed and compared by those.
const std::array<char16_t, 256> &foldedByte() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> folded{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            folded[std::size_t(b)] =
                fromCp1251(QByteArrayView(&byte, 1)).at(0).toCaseFolded().unicode();
        }
        return folded;
    }();
    return table;
}

constexpr quint64 HashStart = 14695981039346656037ULL;
inline quint64 hashStep(quint64 h, char16_t c) {
    return (h ^ c) * 1099511628211ULL;
}

// The low bits pick a slot of the table: every bit of the hash goes into them.
inline quint64 hashEnd(quint64 h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

quint64 hashOfBytes(const char *begin, const char *end) {
    const std::array<char16_t, 256> &folded = foldedByte();
    quint64 h = HashStart;
    for (const char *p = begin; p < end; ++p)
        h = hashStep(h, folded[static_cast<unsigned char>(*p)]);
    return hashEnd(h);
}

quint64 hashOfName(QStringView name) {
    quint64 h = HashStart;
    for (const QChar c : name)
        h = hashStep(h, c.toCaseFolded().unicode());
    return hashEnd(h);
}

bool sameName(const char *begin, const char *end, QStringView name) {
    if (end - begin != name.size())
        return false;
    const std::array<char16_t, 256> &folded = foldedByte();
    for (qsizetype i = 0; i < name.size(); ++i)
        if (folded[static_cast<unsigned char>(begin[i])] != name[i].toCaseFolded().unicode())
            return false;
    return true;
}

// The line break at or after pos (before end), or end.
qsizetype lineEndAt(const char *text, qsizetype pos, qsizetype end) {
    while (pos < end && !isLineBreak(text[pos]))
        ++pos;
    return pos;
}

// The start of the line after the one ending at lineEnd (CR LF counts once).
qsizetype nextLineAt(const char *text, qsizetype lineEnd, qsizetype end) {
    if (lineEnd >= end)
        return end;
    if (text[lineEnd] == '\r' && lineEnd + 1 < end && text[lineEnd + 1] == '\n')
        return lineEnd + 2;
    return lineEnd + 1;
}

void trimBytes(const char *text, qsizetype *begin, qsizetype *end) {
    while (*begin < *end && isBlankByte(text[*begin]))
        ++*begin;
    while (*end > *begin && isBlankByte(text[*end - 1]))
        --*end;
}

} // namespace

// Whether two key lines of the text have the same name.
bool IniDocument::sameNameBytes(const char *text, const KeyLine &a, const KeyLine &b) {
    qsizetype aBegin = a.lineBegin, aEnd = a.equals, bBegin = b.lineBegin, bEnd = b.equals;
    trimBytes(text, &aBegin, &aEnd);
    trimBytes(text, &bBegin, &bEnd);
    if (aEnd - aBegin != bEnd - bBegin)
        return false;
    const std::array<char16_t, 256> &folded = foldedByte();
    for (qsizetype i = 0; i < aEnd - aBegin; ++i)
        if (folded[static_cast<unsigned char>(text[aBegin + i])] !=
            folded[static_cast<unsigned char>(text[bBegin + i])])
            return false;
    return true;
}

IniDocument IniDocument::fromBytes(QByteArrayView bytes) {
    return fromText(bytes.toByteArray());
}

IniDocument IniDocument::fromText(QByteArray text) {
    // A file saved as UTF-8 with its mark is read as the same text in the
    // code page, so its sections are found and a write leaves one of each;
    // it is then written in Windows-1251 like every passport. One that cannot
    // be (takes() refuses it, so no file gets it) keeps its bytes without the
    // mark, which no text of the code page begins with.
    if (text.startsWith(Utf8Mark)) {
        if (std::optional<QByteArray> converted = markedUtf8AsCp1251(text)) {
            text = std::move(*converted);
        } else {
            qsizetype marks = 0;
            while (QByteArrayView(text).sliced(marks).startsWith(Utf8Mark))
                marks += Utf8Mark.size();
            text.remove(0, marks);
        }
    }
    // A write in place that was cut short leaves the new text padded with
    // line feeds up to the old length where an older version made it (this
    // one pads with NUL bytes, see RollbackJournal). What this program writes
    // ends with CR LF, so bare line feeds after a last CR LF are that padding,
    // not lines of the file: left in, each would be written back as a blank
    // line.
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == '\n')
        --end;
    if (end < text.size() - 1 && end > 0 && text[end - 1] == '\r')
        text.truncate(end + 1);
    IniDocument document;
    document.m_text = std::move(text);
    document.m_canonical = false;
    document.index();
    return document;
}

// The text is never split into lines: the headers are found by searching
// for "[", and a section's lines are looked at only when a key of it is
// asked for.
void IniDocument::index() {
    m_sections.clear();
    m_sectionsByName.clear();
    const char *text = m_text.constData();
    const qsizetype size = m_text.size();
    qsizetype pos = 0;
    while (pos < size) {
        const void *found = std::memchr(text + pos, '[', size_t(size - pos));
        if (!found)
            break;
        const qsizetype bracket = static_cast<const char *>(found) - text;
        qsizetype lineBegin = bracket;
        while (lineBegin > 0 && isBlankByte(text[lineBegin - 1]))
            --lineBegin;
        const qsizetype lineEnd = lineEndAt(text, bracket, size);
        // A header is a line whose first character other than blanks is "[".
        // Its name runs to the closing bracket, or to the end of the line
        // when that is missing, as the old profile functions read it.
        if (lineBegin == 0 || isLineBreak(text[lineBegin - 1])) {
            Section section;
            section.lineBegin = lineBegin;
            section.nameBegin = bracket + 1;
            const void *close =
                std::memchr(text + section.nameBegin, ']', size_t(lineEnd - section.nameBegin));
            section.nameEnd = close ? static_cast<const char *>(close) - text : lineEnd;
            trimBytes(text, &section.nameBegin, &section.nameEnd);
            section.bodyBegin = nextLineAt(text, lineEnd, size);
            section.hash = hashOfBytes(text + section.nameBegin, text + section.nameEnd);
            if (!m_sections.empty())
                m_sections.back().end = lineBegin;
            m_sections.push_back(std::move(section));
        }
        // Nothing later on this line can start a header.
        pos = lineEnd;
    }
    if (!m_sections.empty())
        m_sections.back().end = size;
    m_sectionsByName.reserve(m_sections.size());
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        m_sectionsByName.emplace_back(m_sections[i].hash, int(i));
    std::sort(m_sectionsByName.begin(), m_sectionsByName.end());
}

void IniDocument::indexKeys(const Section &section) const {
    const char *text = m_text.constData();
    section.keys.clear();
    section.table.clear();
    // About one key line in every 16 bytes of a crowded section; far fewer
    // in a passport.
    section.keys.reserve(
        std::size_t(std::min<qsizetype>((section.end - section.bodyBegin) / 16 + 8, 1 << 20)));
    section.insertAt = section.bodyBegin;
    qsizetype pos = section.bodyBegin;
    while (pos < section.end) {
        // One pass over the line: its end, its first "=" and whether it holds
        // anything but blanks.
        qsizetype eq = -1;
        bool blank = true;
        qsizetype lineEnd = pos;
        for (; lineEnd < section.end; ++lineEnd) {
            const char c = text[lineEnd];
            if (c == '\r' || c == '\n')
                break;
            if (c == '=' && eq < 0)
                eq = lineEnd;
            if (c != ' ' && c != '\t')
                blank = false;
        }
        const qsizetype next = nextLineAt(text, lineEnd, section.end);
        if (!blank)
            section.insertAt = next;
        // A key line is any line that is not a section header and holds an "=".
        if (eq >= 0) {
            qsizetype nameBegin = pos;
            qsizetype nameEnd = eq;
            trimBytes(text, &nameBegin, &nameEnd);
            KeyLine key;
            key.lineBegin = pos;
            key.equals = eq;
            key.lineEnd = lineEnd;
            key.hash = hashOfBytes(text + nameBegin, text + nameEnd);
            section.keys.push_back(key);
        }
        pos = next;
    }
    // An open-addressing table of the keys' first occurrences: lines are
    // taken in order, and a name already there keeps its first line.
    std::size_t slotCount = 8;
    while (slotCount < 2 * section.keys.size())
        slotCount *= 2;
    const std::size_t mask = slotCount - 1;
    section.table.assign(slotCount, -1);
    for (std::size_t i = 0; i < section.keys.size(); ++i) {
        const KeyLine &key = section.keys[i];
        std::size_t slot = std::size_t(key.hash) & mask;
        bool known = false;
        for (; section.table[slot] >= 0; slot = (slot + 1) & mask) {
            const KeyLine &other = section.keys[std::size_t(section.table[slot])];
            if (other.hash == key.hash && sameNameBytes(text, other, key)) {
                known = true;
                break;
            }
        }
        if (!known)
            section.table[slot] = int(i);
    }
    section.keysIndexed = true;
}

// Where a section or key occurs twice, the first one counts.
const IniDocument::Section *IniDocument::findSection(QStringView section) const {
    const QStringView wanted = trimBlanks(section);
    const quint64 hash = hashOfName(wanted);
    auto it =
        std::lower_bound(m_sectionsByName.begin(), m_sectionsByName.end(), std::make_pair(hash, 0));
    const char *text = m_text.constData();
    for (; it != m_sectionsByName.end() && it->first == hash; ++it) {
        const Section &s = m_sections[std::size_t(it->second)];
        if (sameName(text + s.nameBegin, text + s.nameEnd, wanted))
            return &s;
    }
    return nullptr;
}

const IniDocument::KeyLine *IniDocument::findKey(const Section &section, QStringView key) const {
    if (!section.keysIndexed)
        indexKeys(section);
    const QStringView wanted = trimBlanks(key);
    const quint64 hash = hashOfName(wanted);
    const std::size_t mask = section.table.size() - 1;
    const char *text = m_text.constData();
    for (std::size_t slot = std::size_t(hash) & mask; section.table[slot] >= 0;
         slot = (slot + 1) & mask) {
        const KeyLine &line = section.keys[std::size_t(section.table[slot])];
        if (line.hash == hash) {
            qsizetype begin = line.lineBegin;
            qsizetype end = line.equals;
            trimBytes(text, &begin, &end);
            if (sameName(text + begin, text + end, wanted))
                return &line;
        }
    }
    return nullptr;
}

namespace {

// The text with every line ended by CR LF, and a last line without a line
// break given one. Null when it is so already.
QByteArray canonicalText(const QByteArray &text) {
    const char *d = text.constData();
    const qsizetype size = text.size();
    bool canonical = size == 0 || (size >= 2 && d[size - 2] == '\r' && d[size - 1] == '\n');
    for (qsizetype i = 0; canonical && i < size; ++i) {
        if (d[i] == '\r')
            canonical = i + 1 < size && d[i + 1] == '\n';
        else if (d[i] == '\n')
            canonical = i > 0 && d[i - 1] == '\r';
    }
    if (canonical)
        return {};
    QByteArray out;
    out.reserve(size + size / 8 + 2);
    qsizetype pos = 0;
    while (pos < size) {
        const qsizetype end = lineEndAt(d, pos, size);
        out.append(d + pos, end - pos);
        out.append("\r\n", 2);
        pos = nextLineAt(d, end, size);
    }
    return out;
}

} // namespace

void IniDocument::makeCanonical() {
    if (m_canonical)
        return;
    QByteArray canonical = canonicalText(m_text);
    if (!canonical.isNull()) {
        m_text = std::move(canonical);
        index();
    }
    m_canonical = true;
}

QByteArray IniDocument::toBytes() const {
    if (m_canonical)
        return m_text;
    QByteArray canonical = canonicalText(m_text);
    return canonical.isNull() ? m_text : canonical;
}

bool IniDocument::hasSection(const QString &section) const {
    return findSection(section) != nullptr;
}

bool IniDocument::hasKey(const QString &section, const QString &key) const {
    const Section *s = findSection(section);
    return s && findKey(*s, key);
}

QString IniDocument::readString(const QString &section, const QString &key,
                                const QString &defaultValue) const {
    const Section *s = findSection(section);
    const KeyLine *k = s ? findKey(*s, key) : nullptr;
    if (!k)
        return defaultValue;
    qsizetype begin = k->equals + 1;
    qsizetype end = k->lineEnd;
    trimBytes(m_text.constData(), &begin, &end);
    const QByteArrayView value(m_text.constData() + begin, end - begin);
    return fromCp1251(value.first(std::min<qsizetype>(value.size(), ShortStringMax)));
}

// Writes are few (a passport is 21 of them): each one changes the text and
// indexes it anew.
void IniDocument::writeString(const QString &section, const QString &key, const QString &value) {
    makeCanonical();
    const QByteArray line =
        toCp1251(QString(trimBlanks(key).toString() + u'=' + storedValue(value)));
    const Section *s = findSection(section);
    if (!s) {
        m_text += '[' + toCp1251(trimBlanks(section)) + "]\r\n" + line + "\r\n";
    } else if (const KeyLine *k = findKey(*s, key)) {
        m_text.replace(k->lineBegin, k->lineEnd - k->lineBegin, line);
    } else {
        m_text.insert(s->insertAt, line + "\r\n");
    }
    index();
}

void IniDocument::eraseSection(const QString &section) {
    makeCanonical();
    const QStringView wanted = trimBlanks(section);
    const char *text = m_text.constData();
    QByteArray kept;
    kept.reserve(m_text.size());
    qsizetype from = 0;
    bool erased = false;
    for (const Section &s : m_sections)
        if (sameName(text + s.nameBegin, text + s.nameEnd, wanted)) {
            kept.append(text + from, s.lineBegin - from);
            from = s.end;
            erased = true;
        }
    if (!erased)
        return;
    kept.append(text + from, m_text.size() - from);
    m_text = std::move(kept);
    index();
}

bool IniDocument::takes(QByteArrayView bytes) {
    return readerTakes(bytes);
}

bool IniDocument::takesNulFree(QByteArrayView bytes) {
    return readerTakesNulFree(bytes);
}

int IniDocument::readInteger(const QString &section, const QString &key, int defaultValue) const {
    if (!hasKey(section, key))
        return defaultValue;
    long long value = 0;
    if (!parseIniInteger(readString(section, key, QString()), &value))
        return defaultValue;
    return checkedInt16(value);
}

} // namespace km5
