#include "document/SettingsFile.h"

#include "document/LedgerRecord.h"
#include "document/NumberLedger.h"
#include "document/PassportFile.h"
#include "platform/AppServices.h"
#include "platform/FileLock.h"
#include "platform/FileNames.h"
#include "platform/FileReplacement.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/Int16.h"
#include "platform/NativeFileName.h"
#include "platform/PlatformError.h"

#include <functional>
#include <sys/stat.h>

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

// One change of the settings file: lock, read afresh, change, write back in
// place, unlock. change() returns false when there is nothing to write after
// all. The file is read and written through the locked descriptor, so a
// classic record lock (where the kernel has no other) is not dropped by a
// second descriptor's close, and the bytes written are those of the file
// locked. The lock ends with the function, on an error too. afterWrite(),
// when given, runs once the new content is synced, still under the lock, with the
// name of the file locked (a link's final target); beforeWrite() runs the same
// way once the change is made, before the file is written.
void changeSettings(const std::function<bool(IniDocument &)> &change,
                    const std::function<void(const QString &)> &afterWrite = {},
                    const std::function<void(const QString &)> &beforeWrite = {}) {
    const QString name = settingsFileName();
    FileLock lock(name);
    if (!lock.lock(lockWaitMs)) {
        switch (lock.failure()) {
        case FileLock::Failure::Busy:
            throw PlatformError::settingsBusy(name);
        case FileLock::Failure::NoLocks:
            throw PlatformError::settingsWithoutLocks(name);
        case FileLock::Failure::BrokenLink:
            throw PlatformError::settingsLinkBroken(name, lock.fileName());
        case FileLock::Failure::OldLockRefused:
            throw PlatformError::settingsOldLockRefused(lock.oldLockFileName());
        default:
            throw PlatformError::unableToWrite(name);
        }
    }
    QByteArray bytes;
    // A file the reader would refuse is not rewritten: what it holds would
    // be lost.
    if (!FileReplacement::readAll(lock.fd(), &bytes) || !IniDocument::takes(bytes))
        throw PlatformError::unableToWrite(name);
    IniDocument document = IniDocument::fromBytes(bytes);
    if (!change(document))
        return;
    const QByteArray written = document.toBytes();
    if (!IniDocument::takes(written))
        throw PlatformError::unableToWrite(name);
    if (beforeWrite)
        beforeWrite(lock.fileName());
    if (!FileReplacement::writeOver(lock.fd(), written))
        throw PlatformError::unableToWrite(name);
    if (afterWrite)
        afterWrite(lock.fileName());
}

void writeCount(IniDocument &document, int count) {
    document.writeString(HeaderSection, NumberKey, QString::number(count));
    // The number older copies of the program show in their number dialog.
    document.writeString(SettingSection, NumberKey, QString::number(count));
}

QString besideExecutable() {
    return ChangeFileExt(AppServices::exeName(), QStringLiteral(".ini"));
}

// A copy of the program in a folder of its own, or on a shared folder, may
// keep its files beside it. An installed program cannot: its folder is not
// the user's to write, and for root, who may write anywhere, the folder it
// was installed into (or one nobody may write) still counts as not writable.
// A folder that is not there is left to the write to report.
bool programFolderWritable() {
    const QFileInfo folder(exeFolder());
#ifdef KM5_INSTALL_BINDIR
    if (QDir::cleanPath(folder.absoluteFilePath()) == QStringLiteral(KM5_INSTALL_BINDIR))
        return false;
#endif
    return !folder.exists() || mayChange(folder);
}

// A km5.ini beside the executable, a file or a link to a shared one, is the
// settings file whatever its folder allows: a user who may not write it is
// told so on a change, as for any read-only settings file, rather than given
// a private copy that would count passport numbers of its own. Without one,
// the settings go beside a program whose folder is writable.
bool settingsBesideExecutable() {
    struct stat info {};
    return ::lstat(nativePath(besideExecutable()).constData(), &info) == 0 ||
           programFolderWritable();
}

QString userSettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/km5/");
}

// The starting settings for a user's first run: a km5.ini put into
// share/km5 of the program's prefix by whoever installed it.
QString shippedSettings() {
    return QDir::cleanPath(exeFolder() + QStringLiteral("../share/km5/") +
                           ExtractFileName(besideExecutable()));
}

void copyShippedSettings(const QString &target) {
    const QString shipped = shippedSettings();
    if (!QFileInfo(shipped).isFile())
        return;
    if (QFile::copy(shipped, target))
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ReadOwner |
                                          QFileDevice::WriteOwner);
}

// Whether the user's own settings file is still to be started: nothing
// stands under its name yet.
bool userSettingsPending(const QString &name) {
    struct stat info {};
    return name != besideExecutable() && ::lstat(nativePath(name).constData(), &info) != 0;
}

// Readings for display take the file that the first change would start the
// user's settings from, so that reading makes no folder and copies nothing.
QString settingsFileToRead() {
    const QString name = settingsFileLocation();
    if (!userSettingsPending(name))
        return name;
    const QString shipped = shippedSettings();
    return QFileInfo(shipped).isFile() ? shipped : name;
}

} // namespace

QString settingsFileLocation() {
    if (settingsBesideExecutable())
        return besideExecutable();
    return userSettingsFolder() + ExtractFileName(besideExecutable());
}

QString settingsFileName() {
    const QString name = settingsFileLocation();
    if (userSettingsPending(name)) {
        // The folder must be there for the first write to create the file.
        // Made for this user alone: whoever could open the file could also
        // hold its lock and keep the owner from every change.
        const QString folder = ExtractFilePath(name);
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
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
    if (programFolderWritable())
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
    return IniFile(settingsFileToRead()).ReadString(SettingSection, FilePathKey, defaultFilePath());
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
    return IniFile(settingsFileToRead()).ReadInteger(SettingSection, NumberKey, 0);
}

int readNewPassportCount() {
    return IniFile(settingsFileToRead()).ReadInteger(HeaderSection, NumberKey, 0);
}

// The journal's line follows the count's write, under the same lock. The
// count alone keeps numbers from repeating, so it goes first: a process killed
// (or a machine cut off) between the two leaves the count one ahead of the
// journal, a number nobody was given, and the numbers window shows it as not
// recorded. The other order would leave a line for a number the count never
// reached, and the next workstation would be given that number again. A
// journal the change makes gets its first record, the count it starts from,
// before the count is written, so that a number whose line is lost is still
// known to be the journal's.
int reserveNewPassportNumber() {
    int held = 0;
    int number = 0;
    changeSettings(
        [&](IniDocument &document) {
            held = document.readInteger(HeaderSection, NumberKey, 0);
            number = checkedAdd16(held, 1);
            writeCount(document, number);
            return true;
        },
        [&number](const QString &file) {
            recordInLedger(file, stampedRecord(LedgerKind::Issued, number));
        },
        [&held](const QString &file) { startLedgerIfNew(file, held); });
    return number;
}

bool setNewPassportCount(int count, std::optional<int> agreedFrom, int *held) {
    bool written = false;
    changeSettings(
        [&](IniDocument &document) {
            *held = document.readInteger(HeaderSection, NumberKey, 0);
            written = count >= *held || (agreedFrom && *held <= *agreedFrom);
            if (written)
                writeCount(document, count);
            return written;
        },
        [&](const QString &file) {
            LedgerRecord record = stampedRecord(LedgerKind::CountSet, count);
            record.from = *held;
            recordInLedger(file, record);
        },
        [&](const QString &file) { startLedgerIfNew(file, *held); });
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
    LoadFromFile(fields, settingsFileToRead());
}

} // namespace km5
