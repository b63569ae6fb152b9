#include "document/PassportFile.h"

#include "platform/EditMask.h"
#include "platform/FileReplacement.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/PlatformError.h"
#include "platform/ShortString.h"

namespace km5 {

namespace {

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

void SaveToFile(const PassportFields &fields, const QString &name) {
    IniDocument document = IniFile(name).loadForUpdate();
    writePassport(document, fields);
    IniFile(name).save(document);
}

bool SaveToNewFile(const PassportFields &fields, const QString &name) {
    IniDocument document;
    writePassport(document, fields);
    const QByteArray bytes = document.toBytes();
    const FileReplacement::Creation created = IniDocument::takes(bytes)
                                                  ? FileReplacement::create(name, bytes)
                                                  : FileReplacement::Creation::Failed;
    if (created == FileReplacement::Creation::Failed)
        throw PlatformError::unableToWrite(name);
    return created == FileReplacement::Creation::Created;
}

void LoadFromFile(PassportFields &fields, const QString &name) {
    // A missing, unreadable or binary file holds no key: every field keeps its text.
    readPassport(IniFile(name).load(), fields);
}

} // namespace km5
