// Reads arbitrary bytes as an INI file, then applies a run of writes, erases
// and reads to it, checking what the INI semantics promise after each step.
#include "FuzzSupport.h"

#include "platform/IniDocument.h"

#include <array>

using namespace km5;

namespace {

// Names as the program uses them, in other letter cases, with blanks around,
// and Cyrillic ones.
const std::array<const char16_t *, 14> Names = {
    u"Header",   u"HEADER", u" header\t", u"CommonData", u"Sign", u"Setting", u"Number",
    u"FilePath", u"Rz",     u"Секция",    u"СЕКЦИЯ",     u"ёлка", u"ЁЛКА",    u"",
};

// Characters a generated name is made of: every character of the code page
// except those that would make a name line something else ("=", brackets,
// line ends).
QString nameFrom(const std::string &bytes) {
    QString name = fromCp1251(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    for (QChar &c : name)
        if (c == u'=' || c == u'[' || c == u']' || c == u'\r' || c == u'\n')
            c = u'x';
    return name;
}

QString pickName(FuzzedDataProvider &input) {
    const unsigned which = input.ConsumeIntegralInRange<unsigned>(0, Names.size());
    if (which < Names.size())
        return QString::fromUtf16(Names[which]);
    return nameFrom(input.ConsumeRandomLengthString(16));
}

QString trimmed(const QString &name) {
    qsizetype b = 0, e = name.size();
    while (b < e && (name[b] == u' ' || name[b] == u'\t'))
        ++b;
    while (e > b && (name[e - 1] == u' ' || name[e - 1] == u'\t'))
        --e;
    return name.mid(b, e - b);
}

bool sameName(const QString &a, const QString &b) {
    return trimmed(a).compare(trimmed(b), Qt::CaseInsensitive) == 0;
}

// What reading gives for a written value: its first 255 characters on one
// line, CR, LF and NUL as blanks, blanks and tabs trimmed.
QString readBackOf(const QString &value) {
    QString line = value.left(ShortStringMax);
    for (QChar &c : line)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            c = u' ';
    return shortString(trimmed(line));
}

// The same after the trip through the file's bytes: unencodable characters as '?'.
QString throughBytes(const QString &text) {
    return fromCp1251(toCp1251(text));
}

// Longer than any value that reading can give, so no file can hold it.
const QString Missing(ShortStringMax + 1, u'M');

void checkStable(const IniDocument &document) {
    const QByteArray bytes = document.toBytes();
    FUZZ_CHECK(IniDocument::fromBytes(bytes).toBytes() == bytes);
}

void checkInteger(const QString &text) {
    long long value = 0;
    if (!parseIniInteger(text, &value))
        return;
    // A converted value written back as plain decimal converts to itself.
    if (value > -(1LL << 39) && value < (1LL << 39)) {
        long long again = 0;
        FUZZ_CHECK(parseIniInteger(QString::number(value), &again) && again == value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The operations come from the end of the input, the file from its start.
    const int steps = input.ConsumeIntegralInRange<int>(0, 8);
    const std::string file = input.ConsumeRandomLengthString(size);
    IniDocument document =
        IniDocument::fromBytes(QByteArrayView(file.data(), qsizetype(file.size())));
    checkStable(document);

    for (int step = 0; step < steps && input.remaining_bytes() > 0; ++step) {
        const int op = input.ConsumeIntegralInRange<int>(0, 2);
        const QString section = pickName(input);
        const QString key = pickName(input);
        // Another key to watch: what changes one key must leave it alone.
        const QString otherSection = pickName(input);
        const QString otherKey = pickName(input);
        const QString otherBefore = document.readString(otherSection, otherKey, Missing);
        checkInteger(document.readString(section, key, QString()));

        bool otherMayChange = false;
        if (op == 0) {
            const bool utf16 = input.ConsumeBool();
            const QString value = fuzz::textFrom(input.ConsumeRandomLengthString(600), utf16);
            document.writeString(section, key, value);
            FUZZ_CHECK(document.hasSection(section));
            FUZZ_CHECK(document.hasKey(section, key));
            // The document holds the file's bytes: what it reads back is what
            // the file will hold, unencodable characters as "?".
            FUZZ_CHECK(document.readString(section, key, Missing) ==
                       throughBytes(readBackOf(value)));
            const IniDocument reread = IniDocument::fromBytes(document.toBytes());
            FUZZ_CHECK(reread.readString(throughBytes(section), throughBytes(key), Missing) ==
                       throughBytes(readBackOf(value)));
            otherMayChange = sameName(section, otherSection) && sameName(key, otherKey);
        } else if (op == 1) {
            document.eraseSection(section);
            FUZZ_CHECK(!document.hasSection(section));
            FUZZ_CHECK(document.readString(section, key, Missing) == Missing);
            otherMayChange = sameName(section, otherSection);
        } else {
            const QString a = document.readString(section, key, Missing);
            FUZZ_CHECK(a == Missing || a.size() <= ShortStringMax);
            FUZZ_CHECK(document.hasKey(section, key) == (a != Missing));
            FUZZ_CHECK(!document.hasKey(section, key) || document.hasSection(section));
        }
        if (!otherMayChange)
            FUZZ_CHECK(document.readString(otherSection, otherKey, Missing) == otherBefore);
        checkStable(document);
    }
    return 0;
}
