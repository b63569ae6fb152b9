#include "document/SettingsFile.h"

#include "document/PassportFile.h"
#include "platform/AppServices.h"
#include "platform/FileNames.h"
#include "platform/IniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace km5 {

namespace {

const QString SettingSection = QStringLiteral("Setting");
const QString HeaderSection = QStringLiteral("Header");
const QString FilePathKey = QStringLiteral("FilePath");
const QString NumberKey = QStringLiteral("Number");

QString besideExecutable() {
    return ChangeFileExt(AppServices::exeName(), QStringLiteral(".ini"));
}

// A copy of the program in a folder of its own, or on a shared folder, keeps
// its settings beside it. An installed program cannot: its folder is not the
// user's to write, and for root, who may write anywhere, the folder it was
// installed into (or one nobody may write) still counts as not writable. A
// folder that is not there is left to the write to report.
bool settingsBesideExecutable() {
    const QFileInfo folder(exeFolder());
#ifdef KM5_INSTALL_BINDIR
    if (QDir::cleanPath(folder.absoluteFilePath()) == QStringLiteral(KM5_INSTALL_BINDIR))
        return false;
#endif
    return !folder.exists() || mayChange(folder);
}

QString userSettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/km5/");
}

// The starting settings for a user's first run: a km5.ini put beside the
// executable or into share/km5 of its prefix by whoever installed it.
void copyShippedSettings(const QString &target) {
    const QString name = ExtractFileName(besideExecutable());
    const QString candidates[] = {
        exeFolder() + name,
        QDir::cleanPath(exeFolder() + QStringLiteral("../share/km5/") + name),
    };
    for (const QString &shipped : candidates) {
        if (!QFileInfo(shipped).isFile())
            continue;
        if (QFile::copy(shipped, target))
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ReadOwner |
                                              QFileDevice::WriteOwner);
        return;
    }
}

} // namespace

QString settingsFileLocation() {
    if (settingsBesideExecutable())
        return besideExecutable();
    return userSettingsFolder() + ExtractFileName(besideExecutable());
}

QString settingsFileName() {
    const QString name = settingsFileLocation();
    if (name != besideExecutable() && !QFileInfo::exists(name)) {
        // The folder must be there for the first write to create the file.
        QDir().mkpath(ExtractFilePath(name));
        copyShippedSettings(name);
    }
    return name;
}

QString exeFolder() {
    return ExtractFilePath(AppServices::exeName());
}

QString defaultFilePath() {
    if (settingsBesideExecutable())
        return exeFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.endsWith(QLatin1Char('/')) ? documents : documents + QLatin1Char('/');
}

QString readFilePath() {
    return IniFile(settingsFileName()).ReadString(SettingSection, FilePathKey, defaultFilePath());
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
