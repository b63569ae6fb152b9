#include "platform/ShortString.h"

#include <array>
#include <memory>
#include <QStringDecoder>

namespace km5 {

namespace {
constexpr const char *CodePage = "windows-1251";

// Code of every character, decoded once through the codec, so that
// per-character questions need no codec round trip: one byte per UTF-16 unit,
// '?' for each the code page lacks ('?' is its own code too). Sorting keys
// ask for every character of thousands of cells.
const std::array<unsigned char, 0x10000> &codeOfChar() {
    static const auto codes = [] {
        auto table = std::make_unique<std::array<unsigned char, 0x10000>>();
        table->fill('?');
        for (int i = 0; i < 0x80; ++i)
            (*table)[std::size_t(i)] = static_cast<unsigned char>(i);
        QByteArray half(128, '\0');
        for (int i = 0; i < 128; ++i)
            half[i] = static_cast<char>(0x80 + i);
        QStringDecoder decoder(CodePage);
        const QString decoded = decoder.decode(half);
        for (qsizetype i = 0; i < decoded.size() && i < 128; ++i) {
            const char16_t u = decoded.at(i).unicode();
            if (u >= 0x80)
                (*table)[u] = static_cast<unsigned char>(0x80 + i);
        }
        return table;
    }();
    return *codes;
}
} // namespace

QString shortString(QStringView text) {
    return text.left(ShortStringMax).toString();
}

QByteArray toCp1251(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(static_cast<char>(cp1251Code(c)));
    return bytes;
}

// The code page maps each byte to one character on its own, so the codec's
// answer for every byte, asked once, decodes any text.
static const std::array<char16_t, 256> &byteToChar() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> chars{};
        for (int i = 0; i < 256; ++i) {
            const char byte = static_cast<char>(i);
            // A new decoder for each byte carries no state or error over from the byte before.
            QStringDecoder decoder(CodePage);
            const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
            chars[std::size_t(i)] =
                decoded.size() == 1 ? decoded.at(0).unicode() : char16_t(0xFFFD);
        }
        return chars;
    }();
    return table;
}

QString fromCp1251(QByteArrayView bytes) {
    const std::array<char16_t, 256> &table = byteToChar();
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = table[static_cast<unsigned char>(bytes[i])];
    return text;
}

bool cp1251CanHold(QStringView text) {
    for (const QChar c : text) {
        // A real question mark must pass first, as cp1251Code gives the same code for a character
        // it cannot find.
        if (c == QLatin1Char('?'))
            continue;
        if (cp1251Code(c) == '?')
            return false;
    }
    return true;
}

int cp1251Code(QChar c) {
    return codeOfChar()[c.unicode()];
}

bool isControlCharacter(char32_t codePoint) {
    return codePoint < 0x20 || codePoint == 0x7F;
}

QString ansiUpperCase(QStringView text) {
    QString upper = text.toString();
    for (QChar &c : upper)
        c = ansiUpperChar(c);
    return upper;
}

} // namespace km5
