#include "document/SettingsFile.h"

#include "document/PassportFile.h"
#include "platform/AppServices.h"
#include "platform/FileLock.h"
#include "platform/FileNames.h"
#include "platform/IniDocument.h"
#include "platform/Int16.h"
#include "platform/PlatformError.h"

#include <functional>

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
    if (!lock.lock(lockWaitMs))
        throw PlatformError::settingsBusy(name);
    const IniFile file(name);
    IniDocument document = file.loadForUpdate();
    if (change(document))
        file.save(document);
}

// IniFile::ReadInteger on a document already read.
int readInteger(const IniDocument &document, const QString &section, const QString &key) {
    long long value = 0;
    if (!document.hasKey(section, key) ||
        !parseIniInteger(document.readString(section, key, QString()), &value))
        return 0;
    return checkedInt16(value);
}

void writeCount(IniDocument &document, int count) {
    document.writeString(HeaderSection, NumberKey, QString::number(count));
    // The number older copies of the program show in their number dialog.
    document.writeString(SettingSection, NumberKey, QString::number(count));
}

} // namespace

QString settingsFileName() {
    return ChangeFileExt(AppServices::exeName(), QStringLiteral(".ini"));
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

QString readFilePath() {
    return IniFile(settingsFileName()).ReadString(SettingSection, FilePathKey, exeFolder());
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
        number = checkedAdd16(readInteger(document, HeaderSection, NumberKey), 1);
        writeCount(document, number);
        return true;
    });
    return number;
}

bool setNewPassportCount(int count, std::optional<int> agreedFrom, int *held) {
    bool written = false;
    changeSettings([&](IniDocument &document) {
        *held = readInteger(document, HeaderSection, NumberKey);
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
