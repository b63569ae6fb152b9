#include "document/SettingsFile.h"

#include "document/PassportFile.h"
#include "platform/AppServices.h"
#include "platform/FileNames.h"
#include "platform/IniDocument.h"

namespace km5 {

namespace {

const QString SettingSection = QStringLiteral("Setting");
const QString HeaderSection = QStringLiteral("Header");
const QString FilePathKey = QStringLiteral("FilePath");
const QString NumberKey = QStringLiteral("Number");

} // namespace

QString settingsFileName() {
    return ChangeFileExt(AppServices::exeName(), QStringLiteral(".ini"));
}

QString exeFolder() {
    return ExtractFilePath(AppServices::exeName());
}

QString readFilePath() {
    return IniFile(settingsFileName()).ReadString(SettingSection, FilePathKey, exeFolder());
}

void writeFilePath(const QString &path) {
    IniFile(settingsFileName()).WriteString(SettingSection, FilePathKey, path);
}

int readSettingNumber() {
    return IniFile(settingsFileName()).ReadInteger(SettingSection, NumberKey, 0);
}

void writeSettingNumber(int number) {
    IniFile(settingsFileName()).WriteInteger(SettingSection, NumberKey, number);
}

int readNewPassportCount() {
    return IniFile(settingsFileName()).ReadInteger(HeaderSection, NumberKey, 0);
}

void writeNewPassportCount(int count) {
    IniFile(settingsFileName()).WriteInteger(HeaderSection, NumberKey, count);
}

// The template's Header / Number is also the new-passport count. Writing the
// number field's text ("№ 0006") there would read back as the count 0 and
// start the numbering again at № 0001, so passport numbers would repeat. The
// count's own text is put back in the same step; the template's number is
// never shown anyway, since a new passport always gets its own.
void storeTemplate(const PassportFields &fields) {
    const QString name = settingsFileName();
    IniDocument document = IniFile(name).loadForUpdate();
    const QString count = document.readString(HeaderSection, NumberKey, QStringLiteral("0"));
    writePassport(document, fields);
    document.writeString(HeaderSection, NumberKey, count);
    IniFile(name).save(document);
}

void loadTemplate(PassportFields &fields) {
    LoadFromFile(fields, settingsFileName());
}

} // namespace km5
