#include "document/PassportFile.h"

#include "platform/EditMask.h"
#include "platform/PlatformError.h"
#include "platform/ShortString.h"

#include <QFile>
#include <QFileInfo>

namespace km5 {

namespace {

// A passport or settings file takes about two kilobytes; the old profile
// functions could not handle files beyond 64 KB at all. Anything larger is
// not one of ours and is neither read nor rewritten.
constexpr qint64 MaxIniFileSize = 1024 * 1024;

enum class ReadResult { Missing, Read, Unusable };

ReadResult readIniBytes(const QString &name, QByteArray *bytes) {
    const QFileInfo info(name);
    if (!info.exists())
        return ReadResult::Missing;
    if (!info.isFile() || info.size() > MaxIniFileSize)
        return ReadResult::Unusable;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Unusable;
    *bytes = file.read(MaxIniFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes->size() > MaxIniFileSize)
        return ReadResult::Unusable;
    return ReadResult::Read;
}

// The reading rule trims the blanks at both ends of a value, so a masked text
// whose mask starts with literal blanks (" Rz 999") comes back without them,
// and laying the rest over the mask would match the pattern's first blank
// against a later one. Putting the literal blanks back in front restores the
// text that was written; the trailing empty positions are padded by the mask.
QString restoreLeadingLiterals(const ElementSpec &field, const QString &value) {
    const EditMask mask(QString::fromLatin1(field.mask));
    int lead = 0;
    while (lead < mask.length() && mask.isLiteral(lead) && mask.literalAt(lead) == u' ')
        ++lead;
    int present = 0;
    while (present < lead && present < value.size() && value.at(present) == u' ')
        ++present;
    return QString(lead - present, u' ') + value;
}

} // namespace

void writePassport(IniDocument &document, const PassportFields &fields) {
    const char *section = nullptr;
    for (const ElementSpec *field : storedFields()) {
        if (!section || qstrcmp(section, field->section) != 0) {
            section = field->section;
            document.eraseSection(QString::fromLatin1(section));
        }
        document.writeString(QString::fromLatin1(section), QString::fromLatin1(field->key),
                             shortString(fields.elementText(*field)));
    }
}

void readPassport(const IniDocument &document, PassportFields &fields) {
    for (const ElementSpec *field : storedFields()) {
        const QString section = QString::fromLatin1(field->section);
        const QString key = QString::fromLatin1(field->key);
        if (!document.hasKey(section, key))
            continue; // the field keeps its text and raises no event
        QString value = document.readString(section, key, QString());
        if (field->kind == ElementKind::MaskEdit)
            value = restoreLeadingLiterals(*field, value);
        fields.setElementText(*field, value);
    }
}

IniDocument documentToRewrite(const QString &name) {
    QByteArray bytes;
    switch (readIniBytes(name, &bytes)) {
    case ReadResult::Missing:
        return IniDocument();
    case ReadResult::Read:
        return IniDocument::fromBytes(bytes);
    case ReadResult::Unusable:
        break;
    }
    throw PlatformError::unableToWrite(name);
}

void SaveToFile(const PassportFields &fields, const QString &name) {
    IniDocument document = documentToRewrite(name);
    writePassport(document, fields);
    IniFile(name).save(document);
}

void LoadFromFile(PassportFields &fields, const QString &name) {
    QByteArray bytes;
    if (readIniBytes(name, &bytes) != ReadResult::Read)
        return;
    // A NUL byte never occurs in a Windows-1251 text: a binary file (or a
    // UTF-16 one) is not a passport, and nothing of it is taken.
    if (bytes.contains('\0'))
        return;
    readPassport(IniDocument::fromBytes(bytes), fields);
}

} // namespace km5
