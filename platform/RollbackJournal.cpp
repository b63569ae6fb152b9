#include "platform/RollbackJournal.h"

#include <QRandomGenerator>

#include <algorithm>

#include <cstring>
#include <vector>

namespace km5 {

namespace {

constexpr qsizetype SectorBytes = 512;
constexpr qsizetype PageBytes = 4096;
// Each sector: the mark, a number of this record, its index and the number of
// sectors, then the sector's share of the payload.
constexpr char Mark[4] = {'\0', 'K', '5', 'J'};
constexpr qsizetype TagBytes = 12;
constexpr qsizetype PayloadPerSector = SectorBytes - TagBytes;
// The payload: the old length and the checksum, then the old bytes.
constexpr qsizetype HeaderBytes = 16;
constexpr qsizetype MaxSectors = 0xFFFF;

void putLittle(char *to, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        to[i] = char((value >> (8 * i)) & 0xFF);
}

quint64 getLittle(const char *from, int bytes) {
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint64(static_cast<unsigned char>(from[i]));
    return value;
}

// FNV-1a over the record's number, the old length and the old bytes: a
// sector of another record, or a torn one, does not give it.
quint64 checksum(quint32 nonce, quint64 length, const char *bytes, qsizetype size) {
    quint64 h = 14695981039346656037ULL;
    auto add = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ULL; };
    for (int i = 0; i < 4; ++i)
        add((nonce >> (8 * i)) & 0xFF);
    for (int i = 0; i < 8; ++i)
        add((length >> (8 * i)) & 0xFF);
    for (qsizetype i = 0; i < size; ++i)
        add(static_cast<unsigned char>(bytes[i]));
    return h;
}

bool markedAt(const QByteArray &bytes, qsizetype at) {
    return at + qsizetype(sizeof Mark) <= bytes.size() &&
           std::memcmp(bytes.constData() + at, Mark, sizeof Mark) == 0;
}

// The old bytes of a complete record that ends the bytes, if there is one.
bool completeRecord(const QByteArray &bytes, QByteArray *old) {
    const qsizetype size = bytes.size();
    if (size < SectorBytes || size % SectorBytes != 0)
        return false;
    const char *d = bytes.constData();
    const qsizetype last = size - SectorBytes;
    if (!markedAt(bytes, last))
        return false;
    const quint32 nonce = quint32(getLittle(d + last + 4, 4));
    const qsizetype count = qsizetype(getLittle(d + last + 10, 2));
    if (count < 1 || qsizetype(getLittle(d + last + 8, 2)) != count - 1 ||
        count * SectorBytes > size)
        return false;
    const qsizetype start = size - count * SectorBytes;
    QByteArray payload;
    payload.reserve(count * PayloadPerSector);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype at = start + i * SectorBytes;
        if (!markedAt(bytes, at) || quint32(getLittle(d + at + 4, 4)) != nonce ||
            qsizetype(getLittle(d + at + 8, 2)) != i ||
            qsizetype(getLittle(d + at + 10, 2)) != count)
            return false;
        payload.append(d + at + TagBytes, PayloadPerSector);
    }
    const quint64 length = getLittle(payload.constData(), 8);
    if (length > quint64(payload.size() - HeaderBytes))
        return false;
    const char *content = payload.constData() + HeaderBytes;
    if (getLittle(payload.constData() + 8, 8) !=
        checksum(nonce, length, content, qsizetype(length)))
        return false;
    if (std::memchr(content, '\0', size_t(length)))
        return false;
    *old = QByteArray(content, qsizetype(length));
    return true;
}

// Whether everything from the first NUL byte on is what a write of ours can
// leave there: NUL bytes, and whole sectors of a record (torn or not).
bool onlyPadding(const QByteArray &bytes, qsizetype from) {
    const qsizetype size = bytes.size();
    const char *d = bytes.constData();
    qsizetype at = from;
    while (at < size) {
        if (at % SectorBytes == 0 && markedAt(bytes, at)) {
            at += SectorBytes;
            continue;
        }
        if (d[at] != '\0')
            return false;
        ++at;
    }
    return true;
}

} // namespace

RollbackJournal::State RollbackJournal::committed(QByteArray *bytes) {
    const void *nul = std::memchr(bytes->constData(), '\0', size_t(bytes->size()));
    if (!nul)
        return State::Text;
    QByteArray old;
    if (completeRecord(*bytes, &old)) {
        *bytes = std::move(old);
        return State::Journal;
    }
    const qsizetype first = static_cast<const char *>(nul) - bytes->constData();
    if (!onlyPadding(*bytes, first))
        return State::Foreign;
    bytes->truncate(first);
    return State::Padded;
}

qsizetype RollbackJournal::recordOffset(qsizetype oldSize, qsizetype newSize) {
    const qsizetype longer = std::max(oldSize, newSize);
    return (longer + PageBytes - 1) / PageBytes * PageBytes;
}

QByteArray RollbackJournal::record(const QByteArray &old) {
    const qsizetype count = (HeaderBytes + old.size() + PayloadPerSector - 1) / PayloadPerSector;
    if (count < 1 || count > MaxSectors)
        return {};
    const quint32 nonce = QRandomGenerator::global()->generate();
    // A vector rather than a QByteArray: an optimised build cannot prove the
    // array is never Qt's shared empty one and stops on the copies below.
    std::vector<char> payload(size_t(count * PayloadPerSector), '\0');
    putLittle(payload.data(), quint64(old.size()), 8);
    putLittle(payload.data() + 8, checksum(nonce, quint64(old.size()), old.constData(), old.size()),
              8);
    std::memcpy(payload.data() + HeaderBytes, old.constData(), size_t(old.size()));
    QByteArray out(count * SectorBytes, '\0');
    for (qsizetype i = 0; i < count; ++i) {
        char *sector = out.data() + i * SectorBytes;
        std::memcpy(sector, Mark, sizeof Mark);
        putLittle(sector + 4, nonce, 4);
        putLittle(sector + 8, quint64(i), 2);
        putLittle(sector + 10, quint64(count), 2);
        std::memcpy(sector + TagBytes, payload.data() + i * PayloadPerSector,
                    size_t(PayloadPerSector));
    }
    return out;
}

} // namespace km5
