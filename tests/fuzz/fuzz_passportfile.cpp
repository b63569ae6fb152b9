// Takes arbitrary bytes as an existing passport file, loads it into the fields
// and writes the fields back onto it, as opening a passport and writing it
// again does, then loads and writes once more. Checks that every line outside
// Header, CommonData and Sign stays as it was, byte for byte (of the text the
// reader takes: the padding an interrupted write leaves at the end is no line
// of the file, see withoutPadding); that the three sections hold exactly the
// fields' texts; that the second write gives the bytes of the first; and that
// a file the reader refuses is not rewritten.
#include "FuzzFiles.h"
#include "FuzzSupport.h"

#include "document/PassportFile.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/PlatformError.h"

#include <QTemporaryDir>

using namespace km5;
using namespace km5::fuzz;

namespace {

const QString &passportName() {
    static const QTemporaryDir dir;
    static const QString name = dir.filePath(QStringLiteral("passport.km5"));
    return name;
}

// The texts at start as a file written from them gives them back, so a field
// whose key the file lacks holds a text that writing and reading keep. The
// masked texts, digits and literal blanks included, come back unchanged.
PlainPassport storedStart() {
    const PlainPassport atStart;
    PlainPassport fields;
    IniDocument document;
    writePassport(document, fields);
    readPassport(document, fields);
    for (const ElementSpec *field : storedFields()) {
        const QString text = atStart.elementText(*field);
        FUZZ_CHECK(fields.elementText(*field) ==
                   (field->kind == ElementKind::MaskEdit ? text : trimmedBlanks(text)));
    }
    return fields;
}

bool saved(const PlainPassport &fields) {
    try {
        SaveToFile(fields, passportName());
        return true;
    } catch (const PlatformError &) {
        return false;
    }
}

// What a write leaves: the lines outside the three sections first, in their
// order and byte for byte, then Header, CommonData and Sign with exactly the
// 21 keys in their order, each holding its field's text, lines ended by CR LF.
void checkWritten(const QByteArray &before, const QByteArray &after, const PlainPassport &fields) {
    const QByteArray kept = joinedLines(linesOutsidePassport(before));
    FUZZ_CHECK(after.startsWith(kept));
    const QByteArray passport = after.mid(kept.size());
    const std::vector<QByteArray> lines = linesOf(passport);
    FUZZ_CHECK(joinedLines(lines) == passport);
    std::size_t at = 0;
    const char *section = nullptr;
    for (const ElementSpec *field : storedFields()) {
        if (!section || qstrcmp(section, field->section) != 0) {
            section = field->section;
            FUZZ_CHECK(at < lines.size() && lines[at++] == QByteArray("[") + section + "]");
        }
        const QByteArray line =
            QByteArray(field->key) + '=' + toCp1251(controlsBlanked(fields.elementText(*field)));
        FUZZ_CHECK(at < lines.size() && lines[at++] == line);
    }
    FUZZ_CHECK(at == lines.size());
}

// A plain field takes a present key's value as it reads.
void checkLoaded(const QByteArray &file, const PlainPassport &fields) {
    const IniDocument document = IniDocument::fromBytes(file);
    for (const ElementSpec *field : storedFields()) {
        const QString section = QString::fromLatin1(field->section);
        const QString key = QString::fromLatin1(field->key);
        if (field->kind == ElementKind::Edit && document.hasKey(section, key))
            FUZZ_CHECK(fields.elementText(*field) == document.readString(section, key, QString()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const PlainPassport start = storedStart();
    const QString &name = passportName();
    const QByteArray original(reinterpret_cast<const char *>(data), qsizetype(size));
    writeFileBytes(name, original);

    PlainPassport fields = start;
    LoadFromFile(fields, name);
    if (!IniFile(name).isReadable()) {
        // Nothing of it is taken, and writing over it would lose what it holds.
        FUZZ_CHECK(fields.changeCount() == start.changeCount());
        FUZZ_CHECK(!saved(fields));
        FUZZ_CHECK(fileBytes(name) == original);
        return 0;
    }
    checkLoaded(withoutPadding(original), fields);

    FUZZ_CHECK(saved(fields));
    const QByteArray first = fileBytes(name).value();
    FUZZ_CHECK(IniFile(name).isReadable());
    checkWritten(textAsRead(withoutPadding(original)), first, fields);

    // Loading what was written gives the same texts, except where a line
    // break or a NUL was written as a blank, or where a value longer than 255
    // characters was cut before a blank, which reading then trims.
    const PlainPassport loaded = fields;
    LoadFromFile(fields, name);
    bool sameTexts = true;
    for (const ElementSpec *field : storedFields()) {
        const QString was = loaded.elementText(*field);
        const QString now = fields.elementText(*field);
        const bool plain = field->kind == ElementKind::Edit;
        if (!holdsControl(was) && (!plain || trimmedBlanks(was) == was))
            FUZZ_CHECK(now == was);
        else if (plain)
            FUZZ_CHECK(now == trimmedBlanks(controlsBlanked(was)));
        sameTexts = sameTexts && now == was;
    }

    FUZZ_CHECK(saved(fields));
    const QByteArray second = fileBytes(name).value();
    checkWritten(first, second, fields);
    if (sameTexts) {
        FUZZ_CHECK(second == first);
        return 0;
    }
    LoadFromFile(fields, name);
    FUZZ_CHECK(saved(fields));
    FUZZ_CHECK(fileBytes(name).value() == second);
    return 0;
}
