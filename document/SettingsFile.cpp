#include "document/SettingsFile.h"

#include "document/PassportFile.h"
#include "platform/AppServices.h"
#include "platform/FileLock.h"
#include "platform/FileNames.h"
#include "platform/IniDocument.h"
#include "platform/Int16.h"
#include "platform/PlatformError.h"

#include <functional>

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

constexpr int DefaultLockWaitMs = 10000;
int lockWaitMs = DefaultLockWaitMs;

// One change of the settings file: lock, read afresh, change, replace,
// unlock. change() returns false when there is nothing to write after all.
// The lock ends with the function, on an error too.
void changeSettings(const std::function<bool(IniDocument &)> &change) {
    const QString name = settingsFileName();
    FileLock lock(name);
    if (!lock.lock(lockWaitMs)) {
        if (!lock.refusedLockFile().isEmpty())
            throw PlatformError::unableToWrite(lock.refusedLockFile());
        throw PlatformError::settingsBusy(name);
    }
    const IniFile file(name);
    IniDocument document = file.loadForUpdate();
    if (change(document))
        file.save(document);
}

void writeCount(IniDocument &document, int count) {
    document.writeString(HeaderSection, NumberKey, QString::number(count));
    // The number older copies of the program show in their number dialog.
    document.writeString(SettingSection, NumberKey, QString::number(count));
}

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

int settingsLockWait() {
    return lockWaitMs;
}

void setSettingsLockWait(int waitMs) {
    lockWaitMs = waitMs > 0 ? waitMs : DefaultLockWaitMs;
}

QString defaultFilePath() {
    if (settingsBesideExecutable())
        return exeFolder();
    // A new account may have no documents folder yet: it is made, as a
    // desktop session would, or else the home folder serves; a folder that
    // is not there is never offered.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        folder = QDir::homePath();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString readFilePath() {
    return IniFile(settingsFileName()).ReadString(SettingSection, FilePathKey, defaultFilePath());
}

QString fileDialogFolder() {
    const QString folder = readFilePath();
    return QFileInfo(folder).isDir() ? folder : defaultFilePath();
}

void writeFilePath(const QString &path) {
    changeSettings([&path](IniDocument &document) {
        document.writeString(SettingSection, FilePathKey, path);
        return true;
    });
}

int readSettingNumber() {
    return IniFile(settingsFileName()).ReadInteger(SettingSection, NumberKey, 0);
}

int readNewPassportCount() {
    return IniFile(settingsFileName()).ReadInteger(HeaderSection, NumberKey, 0);
}

int reserveNewPassportNumber() {
    int number = 0;
    changeSettings([&number](IniDocument &document) {
        number = checkedAdd16(document.readInteger(HeaderSection, NumberKey, 0), 1);
        writeCount(document, number);
        return true;
    });
    return number;
}

bool setNewPassportCount(int count, std::optional<int> agreedFrom, int *held) {
    bool written = false;
    changeSettings([&](IniDocument &document) {
        *held = document.readInteger(HeaderSection, NumberKey, 0);
        written = count >= *held || (agreedFrom && *held <= *agreedFrom);
        if (written)
            writeCount(document, count);
        return written;
    });
    return written;
}

// The template's Header / Number is also the new-passport count. Writing the
// number field's text ("№ 0006") there would read back as the count 0 and
// start the numbering again at № 0001, so passport numbers would repeat. The
// count's own text, as the file holds it under the lock, is put back in the
// same step; the template's number is never shown anyway, since a new
// passport always gets its own.
void storeTemplate(const PassportFields &fields) {
    changeSettings([&fields](IniDocument &document) {
        const QString count = document.readString(HeaderSection, NumberKey, QStringLiteral("0"));
        writePassport(document, fields);
        document.writeString(HeaderSection, NumberKey, count);
        return true;
    });
}

void loadTemplate(PassportFields &fields) {
    LoadFromFile(fields, settingsFileName());
}

} // namespace km5
